#include "sys/proc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "base/files.h"
#include "base/test_env.h"

namespace tolvi {
namespace {

using namespace std::chrono_literals;
using testing::slurp;
using testing::TempDir;

// The pid a child wrote into path, waited for while it starts.
pid_t pidIn(const std::string& path) {
  for (int i = 0; i < 2000; i++) {
    std::string text = slurp(path);
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
    std::this_thread::sleep_for(5ms);
  }
  return -1;
}

// Runs body in a forked process that adopts its orphaned descendants, so
// that it can reap the grandchildren and learn how they ended; body's result
// is the exit code (0: all well).
int inReaper(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
#ifdef __linux__
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) _exit(90);
#endif
    _exit(body());
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 100 + WTERMSIG(st);
}

// 0 when pid, a descendant the caller adopted, was ended by SIGKILL.
int killedBySigkill(pid_t pid) {
  int st = 0;
  if (pid <= 0 || waitpid(pid, &st, 0) != pid) return 80;
  return WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL ? 0 : 81;
}

TEST(Proc, CapturesOutputExitCodeAndWorkingFolder) {
  TempDir dir;
  auto fd = openDirBelow(dir.path(), "");
  ASSERT_TRUE(fd);
  struct Case {
    std::vector<std::string> args;
    ToolRun how;
    std::string out;
    int code;
  } cases[] = {
      {{"sh", "-c", "printf out; printf err >&2; exit 3"}, {.deadline = 60s}, "out", 3},
      {{"sh", "-c", "printf out; printf err >&2"}, {.deadline = 60s, .captureErr = true}, "outerr", 0},
      {{"sh", "-c", "pwd -P"}, {.deadline = 60s, .dirFd = fd->get()},
       std::filesystem::canonical(dir.path()).string() + "\n", 0},
      // More than a pipe holds: read while the child writes.
      {{"sh", "-c", "head -c 300000 /dev/zero"}, {.deadline = 60s}, std::string(300000, '\0'), 0},
  };
  for (const auto& c : cases) {
    auto r = runTool("/bin/sh", c.args, c.how);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->out, c.out) << c.args[2];
    EXPECT_EQ(r->exitCode, c.code) << c.args[2];
  }
  auto missing = runTool("/no/such/tool", {"tool"}, {.deadline = 60s});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrKind::toolFailed);
  EXPECT_EQ(missing.error().errnum, ENOENT);
}

#ifdef __linux__
// A child that neither ends nor writes: at the deadline its whole group goes,
// the grandchild it started in the background too, and the run is an error.
TEST(Proc, DeadlineKillsTheWholeGroup) {
  TempDir dir;
  std::string pidFile = dir / "pid";
  int rc = inReaper([&] {
    auto r = runTool("/bin/sh", {"sh", "-c", "/bin/sleep 300 & echo $! > " + pidFile + "; wait"},
                     {.deadline = 300ms});
    if (r) return 1;
    if (r.error().kind != ErrKind::timedOut || r.error().errnum != ETIMEDOUT) return 2;
    if (r.error().text != "run /bin/sh: timed out after 300 ms") return 3;
    return killedBySigkill(pidIn(pidFile));
  });
  EXPECT_EQ(rc, 0);
}

// Stopped by a signal while a child runs, the installer takes the child's
// group with it and still ends by that signal.
TEST(Proc, AStopSignalKillsTheRunningChildren) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    std::string pidFile = dir / "pid";
    int rc = inReaper([&] {
      pid_t installer = fork();
      if (installer == 0) {
        (void)runTool("/bin/sh", {"sh", "-c", "echo $$ > " + pidFile + "; exec /bin/sleep 300"},
                      {.deadline = 600s});
        _exit(0);
      }
      pid_t child = pidIn(pidFile);
      if (child <= 0) return 1;
      kill(installer, sig);
      int st = 0;
      waitpid(installer, &st, 0);
      if (!WIFSIGNALED(st) || WTERMSIG(st) != sig) return 2;
      return killedBySigkill(child);
    });
    EXPECT_EQ(rc, 0) << strsignal(sig);
  }
}
#endif

// A started child that outlives its deadline is killed by the reaper.
TEST(Proc, StartedChildMeetsItsDeadline) {
  TempDir dir;
  std::string pidFile = dir / "pid";
  ASSERT_EQ(startTool("/bin/sh", {"sh", "-c", "echo $$ > " + pidFile + "; exec /bin/sleep 300"}, 300ms),
            std::nullopt);
  pid_t child = pidIn(pidFile);
  ASSERT_GT(child, 0);
  // Gone (killed and reaped) long before sleep would end by itself.
  bool gone = false;
  for (int i = 0; i < 4000 && !gone; i++) {
    gone = kill(child, 0) != 0 && errno == ESRCH;
    if (!gone) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace tolvi
