// The option parser on any command line (arguments separated by NUL).
#include "fuzz_util.h"
#include "main/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tolvi::Options opts;
  (void)tolvi::parseOptions(tolvi::fuzz::split(data, size), opts);
  return 0;
}
