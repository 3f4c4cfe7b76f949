wayloom_add_test(download_model_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_logdownload.cpp
)
