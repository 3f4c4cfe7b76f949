wayloom_add_test(core_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_date.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_datafolders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fixeddigits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_mainmodule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_numbers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_pointtext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_translate.cpp
)
wayloom_add_test(core_gui_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_quitsignals.cpp
)
# Runs the built program itself.
wayloom_add_test(core_startup_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_startup.cpp
  LIBS wayloom_fakelogger wayloom_logencoder
)
add_dependencies(core_startup_tests mac-wayloom)
