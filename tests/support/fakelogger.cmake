add_library(wayloom_fakelogger STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fakelogger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fakelogger.h)
target_include_directories(wayloom_fakelogger PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(wayloom_fakelogger PUBLIC Qt6::Core util)

add_executable(fakelogger ${CMAKE_CURRENT_LIST_DIR}/fakelogger_main.cpp)
target_link_libraries(fakelogger PRIVATE wayloom_fakelogger)
