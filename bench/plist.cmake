add_executable(bench_plist ${CMAKE_CURRENT_LIST_DIR}/bench_plist.cpp)
target_link_libraries(bench_plist PRIVATE wayloom_model)
