list(APPEND WAYLOOM_MODEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/macmeta.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ziparchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ziparchive_folders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zipmacbinary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ziparchive_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ziparchivedata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zipbinaryfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zipdeflater.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zipentry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zipentry_extract.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zipentry_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zipextrafield.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zipnames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zipstreamadapters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zipstreams.cpp
)
