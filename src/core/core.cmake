list(APPEND WAYLOOM_MODEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/builddate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datafolders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/date.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filetypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fixeddigits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainmodule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/numbers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pointtext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translate.cpp
)
list(APPEND WAYLOOM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messagebox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quitsignals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources_pictures.cpp
)
