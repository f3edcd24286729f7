// The terminal menu and the wait for Word as a user sees them: typed into a
// real pseudo-terminal, or piped in.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "base/test_env.h"
#include "e2e_util.h"

namespace tolvi::e2e {
namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

const std::string kMenu =
    "\n  [1] Oʻrnatish\n  [2] Oʻchirish\n  [3] Tuzatish (toza oʻrnatish)\n  [0] Chiqish\n\nTanlang [1]: ";
const std::string kPause = "Yopish uchun Enter'ni bosing.";
const std::string kWait = "Word'ni yopib, Enter'ni bosing (bekor qilish: 0 va Enter): ";
const std::string kHead = "Tuzatish: «Tolvimar» qoʻshimchasining izlari zaxiraga olinadi:";
const std::string kCancel = "Bekor qilindi, hech narsa oʻzgarmadi.";

// How the installer's input arrives: typed into a terminal, or piped in.
enum class Input { terminal, pipe };

// The installer on the slave side of a pseudo-terminal (or at the ends of two
// pipes); the test types, and waits for text to appear (never for a time to pass).
class Terminal {
 public:
  Terminal(const std::string& home, std::vector<std::string> args, const std::string& wordProc,
           Input how = Input::terminal) {
    args.insert(args.end(), {"--lang", "uz_latn"});
    std::vector<std::string> argv = installerArgv(args);
    std::vector<std::string> env = e2e::baseEnv();
    env.insert(env.end(), {"HOME=" + home, "LANG=C", "TOLVI_WORD_PROC=" + wordProc});
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    if (how == Input::terminal) {
      pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
      if (pid_ == 0) {
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(127);
      }
      in_ = master_;
      return;
    }
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Standard error (the window library's complaints) is not part of what is compared.
      int null = open("/dev/null", O_WRONLY);
      if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(null, 2) < 0) _exit(127);
      execve(cargv[0], cargv.data(), cenv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    master_ = out[0];
  }
  ~Terminal() {
    if (pid_ > 0 && code_ < 0) {
      kill(pid_, SIGKILL);
      int st;
      waitpid(pid_, &st, 0);
    }
    if (in_ >= 0 && in_ != master_) close(in_);
    if (master_ >= 0) close(master_);
  }

  // Waits until text has appeared n times in all output so far (line ends as "\n").
  bool expect(const std::string& text, int n = 1) {
    auto deadline = Clock::now() + std::chrono::minutes(3);
    while (count(text) < n) {
      if (!pump(deadline)) return false;
    }
    return true;
  }
  void type(const std::string& s) {
    for (size_t at = 0; at < s.size();) {
      ssize_t n = write(in_, s.data() + at, s.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ADD_FAILURE() << "write";
        return;
      }
      at += static_cast<size_t>(n);
    }
  }
  // The installer's peak resident size so far, in KiB (VmHWM: its own, since it started).
  long peakKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
  }
  // Reads to the end of output and returns the exit code. Piped input is
  // closed first, so whatever the installer still asks meets the end of input.
  int finish() {
    if (in_ >= 0 && in_ != master_) {
      close(in_);
      in_ = -1;
    }
    auto deadline = Clock::now() + std::chrono::minutes(3);
    while (pump(deadline)) {
    }
    int st;
    if (waitpid(pid_, &st, 0) == pid_) code_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    return code_;
  }
  const std::string& out() const { return out_; }
  int count(const std::string& text) const {
    int n = 0;
    for (size_t at = out_.find(text); at != std::string::npos; at = out_.find(text, at + 1)) n++;
    return n;
  }

 private:
  // One read; false at the end of output or past the deadline.
  bool pump(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    struct pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;  // EIO once the installer has closed the terminal
    for (ssize_t i = 0; i < n; i++)
      if (buf[i] != '\r') out_ += buf[i];
    return true;
  }

  int master_ = -1;  // what the installer writes comes from here
  int in_ = -1;      // and what it reads goes in here
  pid_t pid_ = -1;
  int code_ = -1;
  std::string out_;
};

class Menu : public ::testing::Test {
 protected:
  std::unique_ptr<Terminal> start(std::vector<std::string> args = {},
                                  const std::string& wordProc = "tolvi-no-such-word",
                                  Input how = Input::terminal) {
    giveAway(home_);
    return std::make_unique<Terminal>(home_.string(), std::move(args), wordProc, how);
  }
  fs::path addin() const {
    return home_ / "Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml";
  }
  fs::path home_ = fakeHome();
};

TEST_F(Menu, ShowsStatusAndEntries) {
  auto t = start();
  ASSERT_TRUE(t->expect(kMenu)) << t->out();
  // The status report comes first, then the menu exactly.
  std::string before = t->out().substr(0, t->out().find(kMenu));
  EXPECT_NE(before.find("Microsoft Word"), std::string::npos) << before;
  EXPECT_EQ(before.back(), '\n');
  t->type("\x04");  // end of input at the prompt
  EXPECT_EQ(t->finish(), 0);
  EXPECT_TRUE(t->out().ends_with(kMenu + "\n")) << t->out();
  EXPECT_FALSE(fs::exists(addin()));
}

TEST_F(Menu, EnterInstallsThroughTheRepair) {
  auto t = start();
  ASSERT_TRUE(t->expect(kMenu));
  t->type("\n");
  ASSERT_TRUE(t->expect(kPause)) << t->out();
  EXPECT_NE(t->out().find(kHead), std::string::npos);
  EXPECT_TRUE(t->out().ends_with("\n" + kPause)) << t->out();
  t->type("\n");
  EXPECT_EQ(t->finish(), 0) << t->out();
  EXPECT_TRUE(fs::exists(addin()));
}

TEST_F(Menu, ThreeStartsTheRepair) {
  // The second without a line feed: "3", then the end of input.
  for (const char* answer : {" 3 \n", "3\x04\x04"}) {
    SCOPED_TRACE(answer);
    auto t = start();
    ASSERT_TRUE(t->expect(kMenu));
    t->type(answer);
    ASSERT_TRUE(t->expect(kPause)) << t->out();
    EXPECT_NE(t->out().find(kHead), std::string::npos);
    t->type("\x04");  // the pause ignores the end of input too
    EXPECT_EQ(t->finish(), 0) << t->out();
  }
}

TEST_F(Menu, OtherAnswersEndAtOnce) {
  for (const char* answer : {"0\n", "q\n", "9\n", "12\n"}) {
    SCOPED_TRACE(answer);
    auto t = start();
    ASSERT_TRUE(t->expect(kMenu));
    t->type(answer);
    EXPECT_EQ(t->finish(), 0);
    EXPECT_EQ(t->count(kPause), 0) << t->out();
  }
  EXPECT_FALSE(fs::exists(addin()));
}

// The put-back entry comes only with a repair's backup in the Trash, under a
// number of its own; without one, "4" is like any other unknown answer.
TEST_F(Menu, FourPutsBackOnlyWhenABackupExists) {
  const std::string kMenuWithRestore =
      "\n  [1] Oʻrnatish\n  [2] Oʻchirish\n  [3] Tuzatish (toza oʻrnatish)\n"
      "  [4] Zaxirani joyiga qaytarish\n  [0] Chiqish\n\nTanlang [1]: ";
  struct Case {
    const char* name;
    bool backup;
  };
  for (const Case& c : {Case{"without a backup", false}, Case{"with a backup", true}}) {
    SCOPED_TRACE(c.name);
    home_ = fakeHome();
    if (c.backup)
      testing::put(home_ / ".Trash/Tolvimar-backup-20260101-000000/Library/Caches/x", "kept");
    auto t = start();
    ASSERT_TRUE(t->expect(c.backup ? kMenuWithRestore : kMenu)) << t->out();
    EXPECT_EQ(t->count("[4]"), c.backup ? 1 : 0);
    t->type("4\n");
    if (c.backup) {
      ASSERT_TRUE(t->expect(kPause)) << t->out();
      t->type("\n");
    }
    EXPECT_EQ(t->finish(), 0) << t->out();
    EXPECT_EQ(t->count(kPause), c.backup ? 1 : 0) << t->out();
  }
  EXPECT_FALSE(fs::exists(addin()));
}

TEST_F(Menu, TwoUninstallsTheDefaultSet) {
  testing::put(addin(), "add-in");
  auto t = start({"--components", "font"});
  ASSERT_TRUE(t->expect(kMenu));
  t->type("2\n");
  ASSERT_TRUE(t->expect(kPause)) << t->out();
  t->type("\n");
  EXPECT_EQ(t->finish(), 0);
  EXPECT_FALSE(fs::exists(addin()));
}

TEST_F(Menu, TheWaitCancels) {
  testing::TempDir bin;
  const std::string name = fakeWordName("m");
  testing::FakeProcess word(bin.path(), name);
  ASSERT_TRUE(word.started());
  for (const char* cancel : {"q\n", "Q\n", " 0 \n", "\x04"}) {
    SCOPED_TRACE(cancel);
    auto t = start({}, name);
    ASSERT_TRUE(t->expect(kMenu));
    t->type("3\n");
    ASSERT_TRUE(t->expect(kWait)) << t->out();
    // Any other answer, an empty one included, looks at Word again.
    t->type("\n");
    ASSERT_TRUE(t->expect(kWait, 2)) << t->out();
    t->type("yes\n");
    ASSERT_TRUE(t->expect(kWait, 3)) << t->out();
    t->type(cancel);
    ASSERT_TRUE(t->expect(kPause)) << t->out();
    EXPECT_NE(t->out().find(kCancel), std::string::npos) << t->out();
    t->type("\n");
    EXPECT_EQ(t->finish(), 1);
  }
  EXPECT_FALSE(fs::exists(addin()));
}

TEST_F(Menu, TheWaitGoesOnOnceWordIsClosed) {
  testing::TempDir bin;
  const std::string name = fakeWordName("n");
  auto word = std::make_unique<testing::FakeProcess>(bin.path(), name);
  ASSERT_TRUE(word->started());
  auto t = start({}, name);
  ASSERT_TRUE(t->expect(kMenu));
  t->type("1\n");
  ASSERT_TRUE(t->expect(kWait)) << t->out();
  word.reset();
  t->type("\n");
  ASSERT_TRUE(t->expect(kPause)) << t->out();
  EXPECT_EQ(t->count(kWait), 1);
  EXPECT_NE(t->out().find(kHead), std::string::npos);
  t->type("\n");
  EXPECT_EQ(t->finish(), 0) << t->out();
  EXPECT_TRUE(fs::exists(addin()));
}

// A line far longer than anyone types, piped in (with no window the menu reads
// the pipe): answered as any unknown answer would be, though trimmed it would
// be a choice, and costing no more memory than a short answer.
TEST_F(Menu, AHugeLineIsAnUnknownAnswer) {
  testing::TempDir bin;
  const std::string name = fakeWordName("h");
  testing::FakeProcess word(bin.path(), name);
  ASSERT_TRUE(word.started());
  const std::string blanks(64 << 20, ' ');
  struct Seen {
    int code;
    std::string out;
    long peakKiB = 0;
  };

  // At the menu: the end at once, with no pause.
  auto atMenu = [&](const std::string& answer) -> Seen {
    auto t = start({}, name, Input::pipe);
    EXPECT_TRUE(t->expect(kMenu)) << t->out();
    t->type(answer);
    int code = t->finish();
    return {code, t->out()};
  };
  Seen unknown = atMenu("11\n"), huge = atMenu(blanks + "1\n");
  EXPECT_EQ(huge.code, unknown.code);
  EXPECT_EQ(huge.out, unknown.out);
  EXPECT_EQ(huge.code, 0);
  EXPECT_FALSE(fs::exists(addin()));

  // At the wait prompt: Word is looked at again, and the prompt comes back;
  // that is when the installer's peak is taken.
  auto atWait = [&](const std::string& answer) -> Seen {
    auto t = start({}, name, Input::pipe);
    EXPECT_TRUE(t->expect(kMenu)) << t->out();
    t->type("3\n");
    EXPECT_TRUE(t->expect(kWait)) << t->out();
    t->type(answer);
    EXPECT_TRUE(t->expect(kWait, 2)) << t->out();
    long peak = t->peakKiB();
    t->type("q\n\n");
    int code = t->finish();
    return {code, t->out(), peak};
  };
  unknown = atWait("yes\n");
  huge = atWait(blanks + "yes\n");
  EXPECT_EQ(huge.code, 1);
  EXPECT_EQ(huge.out, unknown.out);
  EXPECT_GT(unknown.peakKiB, 0);
  EXPECT_LT(huge.peakKiB - unknown.peakKiB, 16 << 10)
      << "peak " << huge.peakKiB << " KiB against " << unknown.peakKiB << " KiB";
}

TEST_F(Menu, NoWindowFallsBackToTheMenu) {
  // Input not a terminal asks for the window; without one the menu reads the
  // end of input and ends.
  giveAway(home_);
  Outcome r = runInstaller({"--lang", "uz_latn"},
                           {{"HOME", home_.string()}, {"LANG", "C"}, {"TOLVI_WORD_PROC", "tolvi-no"}});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.out.ends_with(kMenu + "\n")) << r.out;
}

}  // namespace
}  // namespace tolvi::e2e
