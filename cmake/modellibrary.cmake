# The source lists of every subsystem and the model library made of them, shared by the main
# build and the fuzz build. WAYLOOM_TOP is the top of the source tree; the version is the
# including project's.
set(WAYLOOM_MODEL_SOURCES)
set(WAYLOOM_GUI_SOURCES)
# Each subsystem folder lists its own sources in one or more *.cmake files, appending to these two lists.
file(GLOB WAYLOOM_SOURCE_LISTS CONFIGURE_DEPENDS ${WAYLOOM_TOP}/src/*/*.cmake)
list(SORT WAYLOOM_SOURCE_LISTS)
foreach(list_file IN LISTS WAYLOOM_SOURCE_LISTS)
  include(${list_file})
endforeach()

add_library(wayloom_model STATIC ${WAYLOOM_MODEL_SOURCES})
target_include_directories(wayloom_model PUBLIC ${WAYLOOM_TOP}/src)
target_link_libraries(wayloom_model PUBLIC Qt6::Core SQLite::SQLite3 ZLIB::ZLIB)
target_compile_definitions(wayloom_model PUBLIC
  WAYLOOM_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  WAYLOOM_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  WAYLOOM_VERSION_PATCH=${PROJECT_VERSION_PATCH}
  WAYLOOM_VERSION_TWEAK=${PROJECT_VERSION_TWEAK})
