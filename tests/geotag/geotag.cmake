wayloom_add_test(geotag_model_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_camerasettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_exifreading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_mappreview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_photomatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_geotagwrite.cpp
  LIBS Qt6::Gui
)
wayloom_add_test(geotag_page_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_geotag_page.cpp
)
