# The program on a full disk: a writer that fails below the file layer everywhere, and a small
# tmpfs filled to the brim where the tests may mount one.
wayloom_add_test(fulldisk_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_filesave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_filesave_crash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_filesave_userfiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fulldisk_prefs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fulldisk_store.cpp
  LIBS wayloom_logencoder
)
target_include_directories(fulldisk_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/database ${CMAKE_SOURCE_DIR}/tests/store
  ${CMAKE_SOURCE_DIR}/tests/support)
# The quit and the next start run the built program itself.
add_dependencies(fulldisk_tests mac-wayloom)

wayloom_add_test(fulldisk_window_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_fulldisk_window.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/exportwindow.h
  LIBS wayloom_fakelogger
)
target_include_directories(fulldisk_window_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/logger
  ${CMAKE_SOURCE_DIR}/tests/export ${CMAKE_SOURCE_DIR}/tests/support)
