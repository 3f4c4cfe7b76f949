add_library(wayloom_logencoder STATIC ${CMAKE_CURRENT_LIST_DIR}/logencoder.cpp)
target_include_directories(wayloom_logencoder PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(wayloom_logencoder PUBLIC Qt6::Core)
