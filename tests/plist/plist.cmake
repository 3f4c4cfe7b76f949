wayloom_add_test(plist_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/plisttesttools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plistdict.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plistxml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plistfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_prefsfile.cpp
)
