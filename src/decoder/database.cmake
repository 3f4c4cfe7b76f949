list(APPEND WAYLOOM_MODEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/database.cpp
  ${CMAKE_CURRENT_LIST_DIR}/databasestuff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/distance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hexfloat.cpp
)
