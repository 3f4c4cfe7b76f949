# The crash-safety tests: each writing operation killed at random moments, its files checked.
add_executable(crashchild ${CMAKE_CURRENT_LIST_DIR}/crashchild.cpp)
target_link_libraries(crashchild PRIVATE wayloom_gui wayloom_fakelogger wayloom_logencoder Qt6::Test)
target_include_directories(crashchild PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
foreach(op download prefs export)
  add_test(NAME crash_safety_${op}
    COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/crash_safety.py $<TARGET_FILE:crashchild> ${op} 20)
  set_tests_properties(crash_safety_${op} PROPERTIES TIMEOUT 900
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;WAYLOOM_RESOURCES=${WAYLOOM_RESOURCES_DIR}")
endforeach()
