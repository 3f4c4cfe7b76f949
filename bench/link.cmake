# Command round trips against the fake logger (the fake logger is built with the tests).
if(TARGET wayloom_fakelogger)
  add_executable(bench_link ${CMAKE_CURRENT_LIST_DIR}/bench_link.cpp)
  target_link_libraries(bench_link PRIVATE wayloom_gui wayloom_fakelogger)
endif()
