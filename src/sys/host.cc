/*
 * Chooses between a clock frozen at a given second and the real one.
 */
#include "sys/host.h"

#include <cerrno>
#include <cstdlib>

namespace tolvi {

std::function<std::time_t()> clockFrom(const std::string& fixed) {
  if (!fixed.empty()) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(fixed.c_str(), &end, 10);
    // Trailing text, as in "12x", leaves end short of the terminator, and an overflow sets errno;
    // both fall through to the real clock.
    if (errno == 0 && end && *end == '\0' && v > 0) {
      std::time_t t = static_cast<std::time_t>(v);
      return [t] { return t; };
    }
  }
  return [] { return std::time(nullptr); };
}

}  // namespace tolvi
