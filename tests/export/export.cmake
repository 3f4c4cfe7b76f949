wayloom_add_test(export_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_exportcommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_polyline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_kml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_gpx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_csv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fasttext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_graphdata.cpp
)

wayloom_add_test(export_window_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_export_window.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/exportwindow.h
)

wayloom_add_test(export_graph_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_graph_window.cpp
  LIBS wayloom_logencoder
)

wayloom_add_test(export_hidden_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_hidden_window.cpp
)
