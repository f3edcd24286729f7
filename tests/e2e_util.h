// Runs the built installer the way a user would: as an unprivileged user with
// a home folder of its own and a clean environment.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tolvi::e2e {

struct Outcome {
  int code = -1;    // -1 unless it exited
  int signal = 0;   // the signal that ended it, if one did
  std::string out, err;
};

inline bool asRoot() { return geteuid() == 0; }

// What the installer printed, a line an element.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The bare environment every started installer begins with: a plain PATH, and
// the sanitizer settings of a sanitizer build, so its children report alike.
inline std::vector<std::string> baseEnv(const std::map<std::string, std::string>& extra = {}) {
  std::vector<std::string> envs = {"PATH=/usr/bin:/bin"};
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* v = std::getenv(name)) envs.push_back(std::string(name) + "=" + v);
  for (const auto& [k, v] : extra) envs.push_back(k + "=" + v);
  return envs;
}

// The installer's command line, behind setpriv as nobody when the tests run as root.
// wrap, when given, starts it (e.g. prlimit with its options and "--").
inline std::vector<std::string> installerArgv(const std::vector<std::string>& args, bool asUser = true,
                                              const std::vector<std::string>& wrap = {},
                                              const std::string& binary = TOLVI_BINARY) {
  std::vector<std::string> argv = wrap;
  if (asRoot() && asUser)
    argv.insert(argv.end(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
  argv.push_back(binary);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// A name for a fake Word process that no other test, or test run, uses at the
// same time (at most 15 characters, as pgrep sees names).
inline std::string fakeWordName(const std::string& tag) {
  return "tw" + tag + std::to_string(getpid());
}

// The add-in's id and the two containers Word keeps its traces in, below a home.
inline const std::string kId = "56f2602a-80d0-4c59-a2ca-293c167b23cf";
inline const std::string kWord = "Library/Containers/com.microsoft.Word/Data/";
inline const std::string kHost = "Library/Containers/com.Microsoft.OsfWebHost/Data/Library/";

// The user the installer runs as. getpwnam_r, because getpwnam's one shared
// record passes through every account's ids, root's too, while another
// thread looks the user up: a test working on several threads would then
// hand folders to root.
struct Ids {
  uid_t uid;
  gid_t gid;
};
inline Ids nobody() {
  struct passwd pw, *found = nullptr;
  char buf[1024];
  if (getpwnam_r("nobody", &pw, buf, sizeof buf, &found) != 0 || !found) std::abort();
  return {pw.pw_uid, pw.pw_gid};
}

// A fresh folder under /tmp owned by the user the installer runs as.
inline std::string fakeHome() {
  char tmpl[] = "/tmp/tolvi-home-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  chmod(dir.c_str(), 0755);
  if (asRoot()) {
    Ids u = nobody();
    if (chown(dir.c_str(), u.uid, u.gid) != 0) std::abort();
  }
  return dir;
}

// Hands everything below path to the user the installer runs as.
inline void giveAway(const std::string& path) {
  if (!asRoot()) return;
  Ids u = nobody();
  namespace fs = std::filesystem;
  if (chown(path.c_str(), u.uid, u.gid) != 0) return;
  if (!fs::is_directory(path)) return;
  for (const auto& e : fs::recursive_directory_iterator(path))
    if (lchown(e.path().c_str(), u.uid, u.gid) != 0) return;
}

// Runs the installer with args and exactly the variables in env (HOME, LANG,
// TOLVI_*); as root it drops to nobody first. stdin is /dev/null unless given.
// binary is another build of the installer, when given.
inline Outcome runInstaller(const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env, bool asUser = true,
                        const std::string& stdinText = "", const std::vector<std::string>& wrap = {},
                        const std::string& binary = TOLVI_BINARY) {
  std::vector<std::string> argv = installerArgv(args, asUser, wrap, binary);
  std::vector<std::string> envs = baseEnv(env);
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : envs) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  // Closed on exec, so that an installer that another thread starts at the
  // same moment does not hold this one's pipes open.
  int outp[2], errp[2], inp[2];
  if (pipe2(outp, O_CLOEXEC) || pipe2(errp, O_CLOEXEC) || pipe2(inp, O_CLOEXEC)) std::abort();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, inp[0], 0);
  posix_spawn_file_actions_adddup2(&fa, outp[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errp[1], 2);
  for (int fd : {inp[0], inp[1], outp[0], outp[1], errp[0], errp[1]})
    posix_spawn_file_actions_addclose(&fa, fd);
  pid_t pid;
  Outcome r;
  if (posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, cargv.data(), cenv.data()) != 0) return r;
  posix_spawn_file_actions_destroy(&fa);
  close(inp[0]);
  close(outp[1]);
  close(errp[1]);
  if (!stdinText.empty() && write(inp[1], stdinText.data(), stdinText.size()) < 0) {
  }
  close(inp[1]);
  struct pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && poll(fds, 2, -1) > 0) {
    for (int k = 0; k < 2; k++) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        (k == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      } else {
        close(fds[k].fd);
        fds[k].fd = -1;
        open--;
      }
    }
  }
  int st;
  waitpid(pid, &st, 0);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  return r;
}

// /usr/bin/sqlite3 with the given arguments; its standard output, and its
// errors too when asked, so a failed statement shows in the test's message.
inline std::string sqlite3(const std::vector<std::string>& args, bool withErrors = false) {
  std::vector<std::string> all = {"sqlite3"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, p[1], 1);
  if (withErrors) posix_spawn_file_actions_adddup2(&fa, p[1], 2);
  std::string out;
  pid_t pid;
  if (posix_spawn(&pid, "/usr/bin/sqlite3", &fa, nullptr, argv.data(), nullptr) == 0) {
    close(p[1]);
    char buf[4096];
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    int st;
    waitpid(pid, &st, 0);
  } else {
    close(p[1]);
  }
  close(p[0]);
  posix_spawn_file_actions_destroy(&fa);
  return out;
}

}  // namespace tolvi::e2e
