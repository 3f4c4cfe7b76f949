add_executable(bench_database ${CMAKE_CURRENT_LIST_DIR}/bench_database.cpp)
target_link_libraries(bench_database PRIVATE wayloom_model)
