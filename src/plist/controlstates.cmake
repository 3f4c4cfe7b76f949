# The control-state helpers need widgets, so they go with the window library.
list(APPEND WAYLOOM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/controlstates.cpp
)
