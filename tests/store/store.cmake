wayloom_add_test(store_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_storewalk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_storeddays.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_listmenus.cpp
)
target_include_directories(store_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/database)
