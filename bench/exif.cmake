add_executable(bench_exif ${CMAKE_CURRENT_LIST_DIR}/bench_exif.cpp)
target_link_libraries(bench_exif PRIVATE wayloom_model Qt6::Gui)
