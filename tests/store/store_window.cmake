wayloom_add_test(store_window_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_store_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_wheels.cpp
  LIBS wayloom_logencoder
)
target_include_directories(store_window_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/database)
