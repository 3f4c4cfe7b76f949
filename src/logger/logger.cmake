list(APPEND WAYLOOM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_debug.cpp
)
