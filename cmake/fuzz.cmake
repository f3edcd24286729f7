# libFuzzer targets (clang only), one per reader of outside input. The code
# under test is built with the flags of the build, which in the test run add
# the sanitizers and -fsanitize=fuzzer-no-link; only these link libFuzzer.
set(TOLVI_FUZZ_TARGETS package manifest options format newlatin version setupjson)
# All of them, for scripts/test.sh's fuzz stage.
add_custom_target(tolvi_fuzz)
foreach(t IN LISTS TOLVI_FUZZ_TARGETS)
  add_executable(${t}_fuzz fuzz/${t}_fuzz.cc)
  target_link_libraries(${t}_fuzz PRIVATE ${TOLVI_LIBS})
  target_link_options(${t}_fuzz PRIVATE -fsanitize=fuzzer)
  set_target_properties(${t}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(tolvi_fuzz ${t}_fuzz)
endforeach()
