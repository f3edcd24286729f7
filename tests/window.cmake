# The real window on a private virtual display (scripts/with_display.sh).
find_program(TOLVI_XVFB Xvfb)
if(NOT TOLVI_XVFB)
  message(WARNING "Xvfb not found: the window test is left out")
  return()
endif()
add_test(NAME window_xvfb
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with_display.sh
          $<TARGET_FILE:tolvi_tests> --gtest_filter=WindowE2E.AutorunInstallShowsTheWindowAndInstalls:WindowE2E.AutorunRestoreListsAndPutsBack)
set_tests_properties(window_xvfb PROPERTIES TIMEOUT 900 LABELS window)
