#include "base/local_time.h"

namespace tolvi {

std::tm localTime(std::time_t t) {
  // msvcrt keeps localtime's result per thread: no other thread overwrites it.
  const std::tm* tm = std::localtime(&t);
  return tm ? *tm : std::tm{};
}

}  // namespace tolvi
