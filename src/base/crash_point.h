// Test hook for crash safety: a call stands just before each change the
// installer makes to the file system. Armed with N (TOLVI_STOP_AT=N, read at
// start-up), the N-th call kills the process with SIGKILL, so a test can stop
// a run at every such point and look at what it left. Unarmed, a call costs
// one load.
#pragma once

#include <string_view>

namespace tolvi {

// value: a whole number above 0 arms the hook; anything else leaves it off.
// Called once, before any crashPoint.
void armCrashPoint(std::string_view value);

void crashPoint();

// Ends the process at once, as a power cut or a force quit would: no handler,
// no flush, no unwinding (SIGKILL on POSIX). The platform part's.
[[noreturn]] void stopNow();

}  // namespace tolvi
