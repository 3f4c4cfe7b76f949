wayloom_add_test(integration_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tripcheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_trip_export.cpp
  LIBS wayloom_logencoder
)
