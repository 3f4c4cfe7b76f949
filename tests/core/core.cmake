wayloom_add_test(core_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_date.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_mainmodule.cpp
)
