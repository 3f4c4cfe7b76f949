list(APPEND WAYLOOM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/alternatinglist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloadwindow.cpp
)
