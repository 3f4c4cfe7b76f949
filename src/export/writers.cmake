list(APPEND WAYLOOM_MODEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/csvwriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exportcommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exportframe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filedates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gpxwriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kmlwriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kmzarchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kmzpacker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mappagewriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/maphelpers.cpp
)
