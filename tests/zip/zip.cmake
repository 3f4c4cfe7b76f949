wayloom_add_test(zip_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_zip_archive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_zip_dates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_zip_external.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_zip_parts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_zip_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_zip_mac.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_zip_deflater.cpp
)

# Reads and rewrites 2 GiB archives: labelled slow, still part of the normal run.
wayloom_add_test(zip_large_tests MODEL LABELS slow SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_zip_large.cpp
)
