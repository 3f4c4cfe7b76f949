wayloom_add_test(store_window_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_store_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_store_promise.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_wheels.cpp
  LIBS wayloom_logencoder wayloom_fakelogger
)
target_include_directories(store_window_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/database
  ${CMAKE_SOURCE_DIR}/tests/support)
# The next start after a kill is the built program itself.
add_dependencies(store_window_tests mac-wayloom)
