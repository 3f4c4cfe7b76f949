wayloom_add_test(integration_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tripcheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_trip_export.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/exportwindow.h
  LIBS wayloom_logencoder
)

# The sheet screenshots need a real X server; the offscreen platform draws windows that were never
# exposed. One ctest entry runs the whole program under its own Xvfb.
add_executable(sheet_paint_tests ${CMAKE_CURRENT_LIST_DIR}/test_sheet_paint.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/exportwindow.h)
target_link_libraries(sheet_paint_tests PRIVATE wayloom_test_main_gui wayloom_gui Qt6::Test wayloom_logencoder
  wayloom_fakelogger)
target_include_directories(sheet_paint_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/logger ${CMAKE_SOURCE_DIR}/tests/database)
target_compile_definitions(sheet_paint_tests PRIVATE
  WAYLOOM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  WAYLOOM_BINARY_DIR="${CMAKE_BINARY_DIR}"
  WAYLOOM_RESOURCES_DIR="${WAYLOOM_RESOURCES_DIR}")
add_dependencies(sheet_paint_tests wayloom_resources)
find_program(WAYLOOM_XVFB_RUN xvfb-run)
if(WAYLOOM_XVFB_RUN)
  add_test(NAME sheet_paint_under_x11
    COMMAND ${WAYLOOM_XVFB_RUN} -a -s "-screen 0 1280x1024x24 -nolisten tcp" $<TARGET_FILE:sheet_paint_tests>)
  set_tests_properties(sheet_paint_under_x11 PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;WAYLOOM_RESOURCES=${WAYLOOM_RESOURCES_DIR}")
else()
  add_test(NAME sheet_paint_under_x11 COMMAND sheet_paint_tests)
endif()
