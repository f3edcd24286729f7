// The version comparison: never both newer than the other, never newer than itself.
#include <cstdlib>

#include "core/update.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = tolvi::fuzz::split(data, size);
  const std::string& a = parts[0];
  const std::string& b = parts.size() > 1 ? parts[1] : a;
  if (tolvi::newerVersion(a, b) && tolvi::newerVersion(b, a)) std::abort();
  if (tolvi::newerVersion(a, a)) std::abort();
  return 0;
}
