#include "base/crash_point.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace tolvi {
namespace {

// The call to stop at; 0 when the hook is off.
std::atomic<long> stopAt{0};
std::atomic<long> calls{0};

}  // namespace

void armCrashPoint(std::string_view value) {
  std::string v(value);
  char* end = nullptr;
  long parsed = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
  stopAt = end && *end == '\0' && parsed > 0 ? parsed : 0L;
}

void crashPoint() {
  long n = stopAt.load(std::memory_order_relaxed);
  if (n == 0) return;
  if (calls.fetch_add(1, std::memory_order_relaxed) + 1 != n) return;
  stopNow();
}

}  // namespace tolvi
