# The extension's tests in the system's Chromium (playwright-core drives it)
# and the add-on linter, both from node_modules; see tests/browser/.
find_program(TOLVI_NODE node)
if(NOT TOLVI_NODE)
  message(WARNING "node not found: the browser tests are left out")
  return()
endif()
foreach(name background insert panel package hostile)
  add_test(NAME browser_${name}
    COMMAND ${TOLVI_NODE} --test ${CMAKE_SOURCE_DIR}/tests/browser/${name}.test.js
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/browser)
  set_tests_properties(browser_${name} PROPERTIES
    LABELS browser
    TIMEOUT 300
    ENVIRONMENT "TOLVI_EXT_ZIPS=${CMAKE_BINARY_DIR}/payload/install")
endforeach()
