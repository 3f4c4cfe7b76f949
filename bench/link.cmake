# Command round trips against the fake logger (the fake logger is built with the tests).
if(TARGET wayloom_fakelogger)
  add_executable(bench_link ${CMAKE_CURRENT_LIST_DIR}/bench_link.cpp)
  target_link_libraries(bench_link PRIVATE wayloom_gui wayloom_fakelogger)
endif()

# A whole memory download against the fake logger, free and at a 115200-baud line rate.
if(TARGET wayloom_fakelogger)
  add_executable(bench_download ${CMAKE_CURRENT_LIST_DIR}/bench_download.cpp)
  target_link_libraries(bench_download PRIVATE wayloom_gui wayloom_fakelogger)
endif()
