wayloom_add_test(ui_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h
  ${CMAKE_CURRENT_LIST_DIR}/test_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_bindings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_lifecycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_alternatinglist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_debugpage.cpp
)
