#include "install/word_cache.h"

#include <cstdio>

#include "base/crash_point.h"
#include "leftovers/leftovers.h"
#include "sys/places.h"

namespace tolvi {

void dropCachedSite(const std::string& home) {
  if (wordNetworkCache(home).empty()) return;
  for (const auto& path : findLeftovers({{wordNetworkCache(home), false, {}}}, home).paths) {
    crashPoint();
    std::remove(path.c_str());  // non-recursive: a folder that is not empty stays
  }
}

}  // namespace tolvi
