/*
 * Converts through localtime_r, which fills the caller's struct, not shared storage.
 */
#include "base/local_time.h"

namespace tolvi {

std::tm localTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace tolvi
