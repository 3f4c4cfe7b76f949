list(APPEND WAYLOOM_MODEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/logdownload.cpp
)
list(APPEND WAYLOOM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/logerasewindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_logging.cpp
)
