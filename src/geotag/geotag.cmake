list(APPEND WAYLOOM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_geotag.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_wheels.cpp
)
