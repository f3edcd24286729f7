#include "base/crash_point.h"

#include <windows.h>

namespace tolvi {

void stopNow() {
  // Exit code 9, as a process killed by SIGKILL reports itself on the other platform.
  TerminateProcess(GetCurrentProcess(), 9);
  for (;;) Sleep(INFINITE);
}

}  // namespace tolvi
