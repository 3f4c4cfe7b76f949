list(APPEND WAYLOOM_MODEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/plist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plistconvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plistdict.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plistdict_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plistdict_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plistdict_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plistdict_move.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plistsearch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plistdump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plistencoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pliststream.cpp
)
