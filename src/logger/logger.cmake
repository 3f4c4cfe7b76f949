list(APPEND WAYLOOM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_debug.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progresswindow.cpp
)
