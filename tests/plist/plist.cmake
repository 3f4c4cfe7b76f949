wayloom_add_test(plist_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/plisttesttools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plistdict.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plistxml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plistfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_prefsfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plistedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plistmove.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plistsearch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plisthardening.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plistforeign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plistencoding.cpp
)

# The control-state helpers work on real widgets.
wayloom_add_test(plist_gui_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/plisttesttools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_controlstates.cpp
)
