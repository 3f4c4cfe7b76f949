wayloom_add_test(database_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_databasestuff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_database_threads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_hexfloat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_distance.cpp
)
