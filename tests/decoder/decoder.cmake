wayloom_add_test(decoder_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_logdecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_gpsbabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_datalogmodel.cpp
  LIBS wayloom_logencoder Qt6::Test
)

wayloom_add_test(decoder_window_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_parselog.cpp
  LIBS wayloom_logencoder
)
