list(APPEND WAYLOOM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_export.cpp
)
list(APPEND WAYLOOM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/graphpicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hiddenwindow.cpp
)
