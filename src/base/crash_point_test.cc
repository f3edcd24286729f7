#include "base/crash_point.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace tolvi {
namespace {

// Three changes, each behind its point: a letter on standard error stands
// for what the program would do to the disk there.
[[noreturn]] void changeThreeTimes() {
  for (const char* change : {"a", "b", "c"}) {
    crashPoint();
    if (write(STDERR_FILENO, change, 1) != 1) _exit(3);
  }
  _exit(0);
}

// The N-th point kills the process before its change: every change before it
// is done, none after; without a valid N the run goes through.
TEST(CrashPoint, StopsAtTheNamedPointAndNotBefore) {
  // A process of its own for each run: the hook is armed once.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::optional<std::string> stopAt;
    std::string done;  // the changes made
    bool killed;
  };
  const std::vector<Case> cases = {
      {"1", "", true},           {"2", "a", true},     {"3", "ab", true},
      {"4", "abc", false},       {std::nullopt, "abc", false},
      {"", "abc", false},        {"0", "abc", false},  {"-2", "abc", false},
      {"2x", "abc", false},      {"b", "abc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("TOLVI_STOP_AT=" + c.stopAt.value_or("(unset)"));
    auto run = [&] {
      if (c.stopAt) armCrashPoint(*c.stopAt);
      changeThreeTimes();
    };
    if (c.killed) {
      EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGKILL), "^" + c.done + "$");
    } else {
      EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^" + c.done + "$");
    }
  }
}

}  // namespace
}  // namespace tolvi
