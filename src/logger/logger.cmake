# The window side of the link needs the window's own widgets (bevel buttons, lists, pictures).
if(EXISTS ${CMAKE_SOURCE_DIR}/src/ui/bevelbutton.h)
  list(APPEND WAYLOOM_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/mainwindow_link.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainwindow_debug.cpp
    ${CMAKE_CURRENT_LIST_DIR}/progresswindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainwindow_progress.cpp
  )
else()
  list(APPEND WAYLOOM_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/mainwindow_link_pending.cpp
    ${CMAKE_CURRENT_LIST_DIR}/progresswindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainwindow_progress.cpp
  )
endif()
