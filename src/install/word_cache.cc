#include "install/word_cache.h"

#include <cstdio>

#include "base/crash_point.h"
#include "leftovers/leftovers.h"
#include "sys_darwin/places.h"
#include "sys_darwin/user.h"

namespace tolvi {

void afterInstall() {
  for (const auto& path : findLeftovers({{wordNetworkCache(), false, {}}}, home()).paths) {
    crashPoint();
    std::remove(path.c_str());  // non-recursive: a folder that is not empty stays
  }
}

}  // namespace tolvi
