#include "base/crash_point.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace tolvi {
namespace {

// The call to stop at, read once; 0 when the hook is off.
long stopAt() {
  static const long n = [] {
    const char* v = std::getenv("TOLVI_STOP_AT");
    if (!v || !*v) return 0L;
    char* end = nullptr;
    long parsed = std::strtol(v, &end, 10);
    return end && *end == '\0' && parsed > 0 ? parsed : 0L;
  }();
  return n;
}

std::atomic<long> calls{0};

}  // namespace

void crashPoint() {
  long n = stopAt();
  if (n == 0) return;
  if (calls.fetch_add(1, std::memory_order_relaxed) + 1 != n) return;
  // As a power cut or a force quit would: no handler, no flush, no unwinding.
  kill(getpid(), SIGKILL);
  for (;;) pause();
}

}  // namespace tolvi
