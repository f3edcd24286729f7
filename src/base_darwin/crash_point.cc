/*
 * Ends the process at once by SIGKILL, so no destructor or exit handler runs.
 */
#include "base/crash_point.h"

#include <csignal>
#include <unistd.h>

namespace tolvi {

void stopNow() {
  kill(getpid(), SIGKILL);
  for (;;) pause();
}

}  // namespace tolvi
