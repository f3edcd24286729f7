# The real window on a virtual display. The installer runs as another user,
# so the server takes any local client (-ac) instead of an Xauthority file
# that user could not read.
find_program(TOLVI_XVFB_RUN xvfb-run)
if(NOT TOLVI_XVFB_RUN)
  message(WARNING "xvfb-run not found: the window test is left out")
  return()
endif()
add_test(NAME window_xvfb
  COMMAND ${TOLVI_XVFB_RUN} -a -s "-ac -screen 0 1280x1024x24"
          $<TARGET_FILE:tolvi_tests> --gtest_filter=WindowE2E.AutorunInstallShowsTheWindowAndInstalls)
set_tests_properties(window_xvfb PROPERTIES TIMEOUT 600 LABELS window)
