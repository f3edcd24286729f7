// The package reader: any bytes are opened, walked and read within the limits
// the installer reads them with.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "components/package_limits.h"
#include "components/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvi;
  auto zip = ZipArchive::open(std::string_view(reinterpret_cast<const char*>(data), size),
                              pkglimits::kMaxEntries);
  if (!zip) return 0;
  size_t total = 0;
  for (;;) {
    auto next = zip->next();
    if (!next || !*next) break;
    if ((*next)->dir) continue;
    auto content = zip->read(std::min(pkglimits::kMaxEntry, pkglimits::kMaxTotal - total));
    if (!content) break;
    total += content->size();
  }
  return 0;
}
