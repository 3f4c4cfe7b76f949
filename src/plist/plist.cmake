list(APPEND WAYLOOM_MODEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/plist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plistconvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plistdict.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plistdict_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plistdict_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pliststream.cpp
)
