// Child processes, started with an argument vector and never through a shell.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace tolvi {

struct ProcResult {
  int exitCode = -1;   // -1 when it ended by a signal
  std::string out;     // standard output, when captured
};

// Runs path with args (args[0] is the program name it sees), waits for it and
// captures its standard output; standard error goes to /dev/null unless
// captureErr, which folds it into out. An error only when it could not start.
Result<ProcResult> runTool(const std::string& path, const std::vector<std::string>& args,
                           bool captureErr = false);

// Starts path with args and does not wait; the child is reaped in the
// background so that it leaves no zombie.
Status startTool(const std::string& path, const std::vector<std::string>& args);

}  // namespace tolvi
