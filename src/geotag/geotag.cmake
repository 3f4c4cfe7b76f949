list(APPEND WAYLOOM_MODEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/camerasettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exifreading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exiftool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geotagwalk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geotagwrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mappreview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photomatch.cpp
)
list(APPEND WAYLOOM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_geotag.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_wheels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photoimage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picturecell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photowindows.cpp
)
