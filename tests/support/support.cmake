add_library(wayloom_test_main_core STATIC ${CMAKE_CURRENT_LIST_DIR}/testmain.cpp)
target_link_libraries(wayloom_test_main_core PUBLIC wayloom_model GTest::gtest)

add_library(wayloom_test_main_gui STATIC ${CMAKE_CURRENT_LIST_DIR}/testmain.cpp)
target_compile_definitions(wayloom_test_main_gui PRIVATE WAYLOOM_TEST_GUI)
target_link_libraries(wayloom_test_main_gui PUBLIC wayloom_gui Qt6::Widgets GTest::gtest)
