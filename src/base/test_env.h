// For tests only: a scratch folder that goes away and a machine of its own,
// so no test touches the real home or the process's environment.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "base/files.h"
#include "base/machine.h"

namespace tolvi::testing {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tolvi-test-XXXXXX";
    path_ = mkdtemp(tmpl) ? tmpl : "";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// The clock of a test machine: a fixed moment (2023-11-14 22:13:20 UTC), so
// that names with a time in them are known in advance.
inline constexpr std::time_t kTestNow = 1700000000;

// A machine for a unit test: its home is home, its environment holds only
// vars, it is shown as "~", its backups go to home/.Trash, its clock stands at kTestNow, Word is closed, the opener does nothing,
// and the machine-wide fonts and Applications folders are home/_system/Fonts
// and home/_system/Applications (absent until a test makes them). Renames are
// real: the file system is what is being tested.
inline Machine testMachine(const std::string& home, std::map<std::string, std::string> vars = {}) {
  Machine m;
  m.home = home;
  m.shownRoots = {{home, "~"}};
  m.backups = home + "/.Trash";
  m.env = [vars = std::move(vars)](std::string_view name) {
    auto it = vars.find(std::string(name));
    return it == vars.end() ? std::string() : it->second;
  };
  m.now = [] { return kTestNow; };
  m.wordRunning = [] { return false; };
  m.open = [](const std::vector<std::string>&) {};
  m.langTags = [] { return std::vector<std::string>{}; };
  m.systemFonts = home + "/_system/Fonts";
  m.applications = home + "/_system/Applications";
  m.exchange = exchangePaths;
  m.rename = [](const std::string& from, const std::string& to) -> Status {
    if (std::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
    return sysError("rename", from + " " + to, errno);
  };
  return m;
}

// Writes text to path, making the folders on the way.
inline void put(const std::string& path, const std::string& text = "") {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A process that pgrep sees under name (at most 15 characters, the length of
// a process name on Linux): a copy of sleep, ended with the scope.
class FakeProcess {
 public:
  FakeProcess(const std::string& dir, const std::string& name) {
    std::string exe = dir + "/" + name;
    std::filesystem::copy_file("/bin/sleep", exe);
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    std::string arg0 = name, secs = "120";
    char* argv[] = {arg0.data(), secs.data(), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv, nullptr) != 0) pid_ = 0;
  }
  ~FakeProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int st;
    waitpid(pid_, &st, 0);
  }
  FakeProcess(const FakeProcess&) = delete;
  FakeProcess& operator=(const FakeProcess&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = 0;
};

// The drivers refuse the superuser; as root a test acts as nobody for a
// while (effective ids only, so it can come back), in a home nobody owns.
class AsUser {
 public:
  explicit AsUser(const std::string& home) {
    if (geteuid() != 0) return;
    struct passwd* pw = getpwnam("nobody");
    if (!pw || chown(home.c_str(), pw->pw_uid, pw->pw_gid) != 0) return;
    dropped_ = setegid(pw->pw_gid) == 0 && seteuid(pw->pw_uid) == 0;
  }
  ~AsUser() {
    if (dropped_ && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
  }

 private:
  bool dropped_ = false;
};

}  // namespace tolvi::testing
