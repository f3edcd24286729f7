// Child processes, started with an argument vector and never through a shell.
// Each child leads a process group of its own (on Windows a job), so that one
// kill reaches whatever it started; a group still running when the installer
// is stopped by SIGINT, SIGTERM or SIGHUP is killed before the installer ends
// (on Windows runTool's job ends with the installer, however it ends).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"

namespace tolvi {

struct ProcResult {
  int exitCode = -1;   // -1 when it ended by a signal
  std::string out;     // standard output, when captured
};

struct ToolRun {
  // How long the child may take; then its whole group is killed and reaped.
  std::chrono::milliseconds deadline;
  // Standard error folded into out; otherwise it goes to /dev/null.
  bool captureErr = false;
  // The child's working folder, given as an open folder, so that a relative
  // path in args names a file in exactly that folder; -1: the installer's own.
  int dirFd = -1;
};

// Runs path with args (args[0] is the program name it sees), waits for it and
// captures its standard output. An error of kind toolFailed when it could not
// start (errnum says why), of kind timedOut when it outlived its deadline
// (errnum ETIMEDOUT, and the text says it timed out). How it ended is in
// exitCode: a child's own failure is for the caller to judge.
Result<ProcResult> runTool(const std::string& path, const std::vector<std::string>& args,
                           const ToolRun& how);
// The error runTool gives when path outlived deadline.
Error toolTimedOut(const std::string& path, std::chrono::milliseconds deadline);

// Starts path with args and does not wait; the child is reaped in the
// background so that it leaves no zombie, and its group is killed there when
// it outlives deadline.
Status startTool(const std::string& path, const std::vector<std::string>& args,
                 std::chrono::milliseconds deadline);

}  // namespace tolvi
