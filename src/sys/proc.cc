/*
 * Builds the error for a tool that outlived its deadline.
 */
#include "sys/proc.h"

#include <cerrno>

namespace tolvi {

Error toolTimedOut(const std::string& path, std::chrono::milliseconds deadline) {
  long long ms = deadline.count();
  // Whole seconds are shortened: 2000 ms reads "2 s", 1500 ms stays "1500 ms".
  std::string span = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  Error e{"run " + path + ": timed out after " + span, ErrKind::timedOut};
  e.errnum = ETIMEDOUT;
  return e;
}

}  // namespace tolvi
