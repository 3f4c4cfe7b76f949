# The fake logger against an independent client: gpsbabel's MTK driver downloads its memory.
find_program(GPSBABEL gpsbabel)
if(GPSBABEL AND PYTHON3)
  foreach(variant IN ITEMS plain pieces)
    if(variant STREQUAL "plain")
      set(opts mtk,erase=0)
      set(knobs)
    else()
      set(opts mtk,erase=0,block_size_kb=8)
      set(knobs --split --chatter)
    endif()
    add_test(NAME fakelogger_gpsbabel_${variant}
      COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/gpsbabel_check.py $<TARGET_FILE:fakelogger> ${opts} ${knobs})
  endforeach()
endif()

wayloom_add_test(link_model_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_sentence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_pmtkreply.cpp
)

wayloom_add_test(fakelogger_tests MODEL SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_fakelogger.cpp
  LIBS wayloom_fakelogger
)

wayloom_add_test(progresswindow_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_progresswindow.cpp
)

# The window against the fake logger, through the real serial port.
wayloom_add_test(link_window_tests GUI SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_connect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_linkfaults.cpp
  LIBS wayloom_fakelogger
)
