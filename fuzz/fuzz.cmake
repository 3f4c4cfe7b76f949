# Builds the fuzz programs (fuzz/CMakeLists.txt) with clang as a sub-build of this one and runs
# each on its seed corpus for WAYLOOM_FUZZ_SECONDS as a test labelled "fuzz".
include(ExternalProject)
find_program(WAYLOOM_CLANG clang REQUIRED)
find_program(WAYLOOM_CLANGXX clang++ REQUIRED)
set(WAYLOOM_FUZZ_BIN ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(wayloom_fuzz
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
  BINARY_DIR ${WAYLOOM_FUZZ_BIN}
  CMAKE_ARGS -DCMAKE_C_COMPILER=${WAYLOOM_CLANG} -DCMAKE_CXX_COMPILER=${WAYLOOM_CLANGXX}
             -DCMAKE_BUILD_TYPE=RelWithDebInfo
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

include(${CMAKE_SOURCE_DIR}/fuzz/targets.cmake)
set(WAYLOOM_FUZZ_CORPUS ${CMAKE_BINARY_DIR}/fuzz-corpus)
add_test(NAME fuzz_seeds COMMAND ${WAYLOOM_FUZZ_BIN}/fuzz_seeds ${WAYLOOM_FUZZ_CORPUS})
set_tests_properties(fuzz_seeds PROPERTIES FIXTURES_SETUP fuzz_corpus LABELS fuzz
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
foreach(target IN LISTS WAYLOOM_FUZZ_TARGETS)
  add_test(NAME ${target}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh --bin ${WAYLOOM_FUZZ_BIN} --corpus ${WAYLOOM_FUZZ_CORPUS}
            ${target} ${WAYLOOM_FUZZ_SECONDS})
  math(EXPR timeout "${WAYLOOM_FUZZ_SECONDS} + 240")
  set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED fuzz_corpus LABELS fuzz TIMEOUT ${timeout})
endforeach()
