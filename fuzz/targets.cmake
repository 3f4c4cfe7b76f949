# The fuzz targets, shared by the fuzz build (fuzz/CMakeLists.txt) and the main build that
# registers them as tests. Each name has its source fuzz/<name>.cpp.
set(WAYLOOM_FUZZ_TARGETS
  fuzz_decoder
  fuzz_lines
  fuzz_plist
  fuzz_numbers
  fuzz_download
  fuzz_zip
  fuzz_exif
)
