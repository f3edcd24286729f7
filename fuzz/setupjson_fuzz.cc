// The published installer record, as any site might answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)tolvi::publishedVersion(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
