// The window as a user meets it: started with no command, the page runs the
// install that TOLVI_AUTORUN names and the events show on standard error.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "base/test_env.h"
#include "e2e_util.h"
#include "lang/messages.h"

namespace tolvi {
namespace {

using nlohmann::json;

// A started installer whose standard error is read line by line; its standard
// output joins it, so a failure shows the menu if the window never opened.
class Started {
 public:
  Started(const std::string& binary, const std::map<std::string, std::string>& env) {
    std::vector<std::string> argv = e2e::installerArgv({});
    argv.back() = binary;
    std::vector<std::string> envs = e2e::baseEnv(env);
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : envs) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    int errp[2];
    if (pipe(errp) != 0) std::abort();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, errp[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errp[1], 2);
    posix_spawn_file_actions_addclose(&fa, errp[0]);
    posix_spawn_file_actions_addclose(&fa, errp[1]);
    // A group of its own, so that the web view's helper processes end with it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawn(&pid_, argv[0].c_str(), &fa, &attr, cargv.data(), cenv.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    close(errp[1]);
    err_ = errp[0];
  }
  ~Started() {
    if (pid_ > 0) {
      killpg(pid_, SIGKILL);
      int st;
      waitpid(pid_, &st, 0);
    }
    close(err_);
  }

  // The next line of standard error, or nothing at its end or at the deadline.
  std::optional<std::string> line(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      size_t nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return l;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      struct pollfd p = {err_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char b[4096];
      ssize_t n = read(err_, b, sizeof b);
      if (n <= 0) return std::nullopt;
      buf_.append(b, static_cast<size_t>(n));
    }
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = 0;
  int err_ = -1;
  std::string buf_;
};

// The installer and its window library copied into a folder the user may enter:
// the build tree may lie below one only its owner can open (mktemp -d), and a
// library there would not load. The copy finds the library beside itself.
std::string copiedInstaller(const std::string& dir) {
  namespace fs = std::filesystem;
  std::string exe = dir + "/tolvimar-setup";
  fs::copy_file(TOLVI_BINARY, exe);
  fs::copy_file(TOLVI_WEBVIEW_SO, dir + "/libwebview.so");
  e2e::giveAway(dir);
  return exe;
}

// A folder removed with everything in it at the end of the scope.
struct RemovedAtEnd {
  std::string dir;
  ~RemovedAtEnd() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// What a window run sent the page (its TOLVI_DEBUG lines), up to "done" or
// the deadline; trace holds every line, the toolkit's own warnings too.
struct Events {
  std::vector<json> all;
  json done;
  std::string trace;
  json first(const std::string& type) const {
    for (const auto& e : all)
      if (e["type"] == type) return e;
    return json();
  }
  // Where the first event of type stands; all.size() when none came.
  size_t at(const std::string& type) const {
    for (size_t i = 0; i < all.size(); i++)
      if (all[i]["type"] == type) return i;
    return all.size();
  }
};

Events eventsUntilDone(Started& app) {
  // Starting WebKit on a loaded machine takes a while; minutes, not seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  Events ev;
  while (auto l = app.line(deadline)) {
    ev.trace += *l + "\n";
    if (l->empty() || (*l)[0] != '{') continue;
    json e = json::parse(*l, nullptr, false);
    if (e.is_discarded()) continue;
    ev.all.push_back(e);
    if (e["type"] == "done") {
      ev.done = e;
      break;
    }
  }
  return ev;
}

// Needs a display: the build gives it a virtual one; elsewhere it is skipped.
TEST(WindowE2E, AutorunInstallShowsTheWindowAndInstalls) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display";
  std::string home = e2e::fakeHome(), bin = e2e::fakeHome();
  RemovedAtEnd binGone{bin};
  Started app(copiedInstaller(bin), {{"HOME", home},
               {"DISPLAY", display},
               {"TOLVI_AUTORUN", "install"},
               {"TOLVI_DEBUG", "1"},
               {"TOLVI_LANG", "uz_latn"}});
  ASSERT_TRUE(app.started());
  Events ev = eventsUntilDone(app);
  ASSERT_FALSE(ev.done.is_null()) << ev.trace;
  EXPECT_EQ(ev.done["action"], "install");
  EXPECT_EQ(ev.done["code"], 0) << ev.trace;
  EXPECT_FALSE(ev.first("step").is_null()) << ev.trace;
  EXPECT_FALSE(ev.first("log").is_null()) << ev.trace;
  namespace fs = std::filesystem;
  EXPECT_TRUE(fs::exists(home + "/Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml"));
  EXPECT_TRUE(fs::exists(home + "/Library/Fonts/ScheherazadeNew-Regular.ttf"));
  EXPECT_TRUE(fs::exists(home + "/Library/Fonts/ScheherazadeNew-Bold.ttf"));
}

// The put-back through the page: TOLVI_AUTORUN "restore" opens its question,
// which lists what the restore says would go back, and presses its button.
TEST(WindowE2E, AutorunRestoreListsAndPutsBack) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display";
  std::string home = e2e::fakeHome(), bin = e2e::fakeHome();
  RemovedAtEnd binGone{bin}, homeGone{home};
  testing::put(home + "/.Trash/Tolvimar-backup-20260101-000000/Library/Caches/com.example/x", "kept");
  e2e::giveAway(home);
  // What the restore itself lists, asked as the installer's user on the command line.
  auto dry = e2e::runInstaller({"--restore", "--dry-run"}, {{"HOME", home},
                                                            {"TOLVI_LANG", "uz_latn"},
                                                            {"TOLVI_WORD_PROC", "tolvi-no-such-word"}});
  ASSERT_EQ(dry.code, 0) << dry.out;
  std::string listing = dry.out;
  ASSERT_NE(listing.find("~/Library/Caches"), std::string::npos) << listing;
  Started app(copiedInstaller(bin), {{"HOME", home},
               {"DISPLAY", display},
               {"TOLVI_AUTORUN", "restore"},
               {"TOLVI_DEBUG", "1"},
               {"TOLVI_LANG", "uz_latn"},
               {"TOLVI_WORD_PROC", "tolvi-no-such-word"}});
  ASSERT_TRUE(app.started());
  Events ev = eventsUntilDone(app);
  const json preview = ev.first("restorePreview"), done = ev.done;
  const std::string& trace = ev.trace;
  ASSERT_FALSE(preview.is_null()) << trace;
  EXPECT_EQ(preview["text"], listing);
  ASSERT_FALSE(done.is_null()) << trace;
  EXPECT_EQ(done["action"], "restore") << trace;
  EXPECT_EQ(done["code"], 0) << trace;
  // Put back; the folder the restore made (its own undo) is what the window offers next.
  EXPECT_EQ(testing::slurp(home + "/Library/Caches/com.example/x"), "kept");
  EXPECT_FALSE(std::filesystem::exists(home + "/.Trash/Tolvimar-backup-20260101-000000"));
  std::string undo = done.value("backup", "");
  EXPECT_EQ(std::filesystem::path(undo).parent_path(), std::filesystem::path(home + "/.Trash")) << trace;
  // The question came first: nothing ran before its listing was there.
  EXPECT_LT(ev.at("restorePreview"), std::min(ev.at("log"), ev.at("done"))) << trace;
}

TEST(WindowE2E, WithoutADisplayTheMenuTakesOver) {
  std::string home = e2e::fakeHome();
  // No DISPLAY and standard input a pipe: the window is wanted and cannot be made.
  auto r = e2e::runInstaller({}, {{"HOME", home},
                                  {"TOLVI_AUTORUN", "install"},
                                  {"TOLVI_DEBUG", "1"},
                                  {"TOLVI_LANG", "uz_latn"}});
  setLang("uz_latn");
  EXPECT_NE(r.out.find(T("choose")), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("{\""), std::string::npos) << r.err;  // no event was sent
  EXPECT_NE(r.err.find("window: "), std::string::npos) << r.err;  // and why none could be
  EXPECT_EQ(r.code, 0);
  setLang("uz");
}

}  // namespace
}  // namespace tolvi
