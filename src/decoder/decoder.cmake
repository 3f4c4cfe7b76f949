list(APPEND WAYLOOM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_decoder.cpp
)
