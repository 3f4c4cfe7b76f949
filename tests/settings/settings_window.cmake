wayloom_add_test(settings_window_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_settings_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_download_window.cpp
  LIBS wayloom_fakelogger
)
target_include_directories(settings_window_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/logger)
