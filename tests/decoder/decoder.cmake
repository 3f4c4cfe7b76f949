wayloom_add_test(decoder_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_logdecoder.cpp
  LIBS wayloom_logencoder
)
