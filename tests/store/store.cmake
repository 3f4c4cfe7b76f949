wayloom_add_test(store_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_storewalk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_storeddays.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_listmenus.cpp
  LIBS wayloom_logencoder
)
target_include_directories(store_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/database)
# Runs the built program itself and kills it.
wayloom_add_test(store_crash_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_store_crash.cpp
  LIBS wayloom_logencoder wayloom_fakelogger
)
add_dependencies(store_crash_tests mac-wayloom)
