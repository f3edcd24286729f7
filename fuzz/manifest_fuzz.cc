// The add-in manifest check on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)tolvi::parseManifest(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
