# Command round trips against the fake logger: needs the window's controls in the tree.
if(EXISTS ${CMAKE_SOURCE_DIR}/src/ui/bevelbutton.h AND TARGET wayloom_fakelogger)
  add_executable(bench_link ${CMAKE_CURRENT_LIST_DIR}/bench_link.cpp)
  target_link_libraries(bench_link PRIVATE wayloom_gui wayloom_fakelogger)
endif()
