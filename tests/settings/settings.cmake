wayloom_add_test(settings_model_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_settingscommands.cpp
)
