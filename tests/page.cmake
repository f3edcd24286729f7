# The window page in the system's Chromium (playwright-core drives it, axe-core
# checks it), from node_modules; see tests/page/.
find_program(TOLVI_NODE node)
if(NOT TOLVI_NODE)
  message(WARNING "node not found: the window page tests are left out")
  return()
endif()
foreach(name texts demo host)
  add_test(NAME page_${name}
    COMMAND ${TOLVI_NODE} --test ${CMAKE_SOURCE_DIR}/tests/page/${name}.test.js
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/page)
  set_tests_properties(page_${name} PROPERTIES LABELS browser TIMEOUT 900)
endforeach()
