#include "sys/proc.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tolvi {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The groups of the children running now, for the stop handler: plain slots
// that a signal handler may read without a lock.
constexpr int kSlots = 64;
std::atomic<pid_t> liveGroups[kSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);

void onStop(int sig) {
  int saved = errno;
  for (auto& slot : liveGroups) {
    pid_t group = slot.load();
    if (group > 0) kill(-group, SIGKILL);
  }
  errno = saved;
  // SA_RESETHAND put the default action back and SA_NODEFER lets the signal
  // in at once: the installer ends by it as it would have without us.
  raise(sig);
}

// Installed on the first child, and only over the default action, so that a
// handler or an ignored signal set up by someone else (a test, nohup) stays.
void watchStops() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction old {};
      if (sigaction(sig, nullptr, &old) != 0) continue;
      if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
      struct sigaction sa {};
      sa.sa_handler = onStop;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESETHAND | SA_NODEFER;
      sigaction(sig, &sa, nullptr);
    }
  });
}

void track(pid_t group) {
  for (auto& slot : liveGroups) {
    pid_t none = 0;
    if (slot.compare_exchange_strong(none, group)) return;
  }
  // More children at once than slots: this one is not killed on a stop.
}

// Before the child is reaped, while its id cannot yet name another process.
void untrack(pid_t group) {
  for (auto& slot : liveGroups) {
    pid_t expected = group;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

std::vector<char*> argvOf(const std::vector<std::string>& args) {
  std::vector<char*> v;
  for (const auto& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

// The errno stays for callers that ask why (a missing tool is ENOENT).
Error spawnError(const std::string& path, int err) {
  Error e{"start " + path + ": " + std::strerror(err), ErrKind::toolFailed};
  e.errnum = err;
  return e;
}

// Starts the child as the leader of a new group, with the default handling of
// the signals a stop sends and none of them blocked.
int spawnGroup(pid_t* pid, const std::string& path, const posix_spawn_file_actions_t* fa,
               const std::vector<std::string>& args) {
  watchStops();
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                     POSIX_SPAWN_SETSIGDEF));
  auto argv = argvOf(args);
  // A stop that came between the start and the tracking would leave the
  // child running: the stop signals wait until it is tracked.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  int rc = posix_spawn(pid, path.c_str(), fa, &attr, argv.data(), environ);
  if (rc == 0) track(*pid);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  posix_spawnattr_destroy(&attr);
  return rc;
}

// True once the child has ended; it stays unreaped until reap.
bool ended(pid_t pid) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    if (errno != EINTR) return true;  // nothing left to wait for
  return info.si_pid == pid;
}

int reap(pid_t pid) {
  untrack(pid);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return st;
}

int killAndReap(pid_t pid) {
  kill(-pid, SIGKILL);
  return reap(pid);
}

int msLeft(Clock::time_point until) {
  auto left = std::chrono::ceil<milliseconds>(until - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Waits until the child ends or until passes; false when it outlived it. The
// pauses grow from 1 ms, so a child that is about to end costs next to nothing.
bool awaitEnd(pid_t pid, Clock::time_point until) {
  int pause = 1;
  while (!ended(pid)) {
    int left = msLeft(until);
    if (left == 0) return false;
    std::this_thread::sleep_for(milliseconds(std::min({pause, left, 100})));
    pause *= 2;
  }
  return true;
}

}  // namespace

Result<ProcResult> runTool(const std::string& path, const std::vector<std::string>& args,
                           const ToolRun& how) {
  Clock::time_point until = Clock::now() + how.deadline;
  int fds[2];
  if (pipe(fds) != 0) return spawnError(path, errno);
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (how.dirFd >= 0) posix_spawn_file_actions_addfchdir_np(&fa, how.dirFd);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  if (how.captureErr) posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  else posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = spawnGroup(&pid, path, &fa, args);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return spawnError(path, rc);
  }
  // Read without blocking, so that a child that neither writes nor ends
  // still meets its deadline.
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  ProcResult res;
  char buf[8192];
  bool open = true;
  while (open) {
    struct pollfd p = {fds[0], POLLIN, 0};
    int n = poll(&p, 1, msLeft(until));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;  // the deadline passed
    for (;;) {
      ssize_t got = read(fds[0], buf, sizeof buf);
      if (got > 0) {
        res.out.append(buf, static_cast<size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) break;
      open = false;  // the end of its output, or a pipe that cannot be read
      break;
    }
  }
  close(fds[0]);
  if (open || !awaitEnd(pid, until)) {
    killAndReap(pid);
    return toolTimedOut(path, how.deadline);
  }
  int st = reap(pid);
  res.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return res;
}

Status startTool(const std::string& path, const std::vector<std::string>& args,
                 std::chrono::milliseconds deadline) {
  Clock::time_point until = Clock::now() + deadline;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = spawnGroup(&pid, path, &fa, args);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return spawnError(path, rc);
  std::thread([pid, until] {
    if (awaitEnd(pid, until)) reap(pid);
    else killAndReap(pid);
  }).detach();
  return std::nullopt;
}

}  // namespace tolvi
