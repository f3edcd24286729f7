/*
 * Runs children through runTool and startTool and checks their arguments, output, exit codes,
 * deadline and working folder. The child is this test program started again with --sys-helper: a
 * static initializer in test_helper.h does the verb and exits before any test runs. One test
 * compares the text from commandLine directly, with no process.
 */
#include "sys/proc.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include "sys_windows/cmdline.h"
#include "sys_windows/test_helper.h"

namespace tolvi {
namespace {

using namespace std::chrono_literals;
using syswin::test::selfPath;

std::vector<std::string> helper(std::vector<std::string> rest) {
  // The path goes to runTool separately, so the first element only fills the program name's place;
  // runHelper looks for its verb at index 2.
  std::vector<std::string> args{"helper", "--sys-helper"};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

TEST(Proc, EveryArgumentArrivesExactlyAsGiven) {
  std::vector<std::string> tricky = {
      "plain", "", "two words", "tab\there", "quote\"inside", "\"", "ends\\", "ends\\\\",
      "slashes\\\\\"quote", "\\\\server\\share\\", "new\nline", "ўзбекча сўз", "a&b|c>d", "%PATH%",
  };
  auto res = runTool(selfPath(), helper({"args", "x"}), {.deadline = 30s});
  ASSERT_TRUE(res) << res.error().text;
  std::vector<std::string> args = {"args"};
  args.insert(args.end(), tricky.begin(), tricky.end());
  res = runTool(selfPath(), helper(args), {.deadline = 30s});
  ASSERT_TRUE(res) << res.error().text;
  std::string want;
  // The bracket keeps an empty argument visible: it arrives as a line holding "[" alone.
  for (const auto& a : tricky) want += "[" + a + "\n";
  EXPECT_EQ(res->out, want);
  EXPECT_EQ(res->exitCode, 0);
}

TEST(Proc, QuotingFollowsTheRuntimeRules) {
  struct Case {
    std::vector<std::string> args;
    std::wstring line;
  } cases[] = {
      {{"a", "b c"}, L"a \"b c\""},
      {{""}, L"\"\""},
      {{"a\\\"b"}, L"\"a\\\\\\\"b\""},
      {{"x y\\"}, L"\"x y\\\\\""},
      {{"no\\slash"}, L"no\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(syswin::commandLine(c.args), c.line);
}

TEST(Proc, ExitCodeAndStandardError) {
  auto res = runTool(selfPath(), helper({"exit", "7"}), {.deadline = 30s});
  ASSERT_TRUE(res) << res.error().text;
  EXPECT_EQ(res->exitCode, 7);
  for (bool capture : {false, true}) {
    res = runTool(selfPath(), helper({"stderr", "oops"}), {.deadline = 30s, .captureErr = capture});
    ASSERT_TRUE(res) << res.error().text;
    EXPECT_EQ(res->out, capture ? "oops" : "");
  }
}

TEST(Proc, AMissingProgramIsAToolFailureWithItsErrno) {
  auto res = runTool("C:/no/such/program.exe", {"program"}, {.deadline = 5s});
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().kind, ErrKind::toolFailed);
  EXPECT_EQ(res.error().errnum, ENOENT);
}

TEST(Proc, TheDeadlineKillsTheWholeTree) {
  syswin::test::TempDir dir;
  std::string pidFile = dir.path() + "/pid";
  // Child and grandchild would each sleep a minute, so only the kill at 3 s ends them in time.
  auto res = runTool(selfPath(), helper({"tree", "60000", pidFile}), {.deadline = 3s});
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().kind, ErrKind::timedOut);
  EXPECT_EQ(res.error().errnum, ETIMEDOUT);
  EXPECT_NE(res.error().text.find("timed out after 3 s"), std::string::npos) << res.error().text;
  // The grandchild the child started went with it.
  std::string pid = syswin::test::readBytes(pidFile);
  ASSERT_NE(pid, "<missing>");
  // OpenProcess fails once the process is gone, which passes too; a handle that does open must
  // already be signalled, hence the wait of 0 ms.
  HANDLE g = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
  if (g) {
    EXPECT_EQ(WaitForSingleObject(g, 0), WAIT_OBJECT_0) << "grandchild " << pid << " still runs";
    CloseHandle(g);
  }
}

TEST(Proc, TheWorkingFolderIsTheOneGiven) {
  syswin::test::TempDir dir;
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = CreateFileW(syswin::sysPath(dir.path()).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The descriptor takes over the handle, so _close ends both and h gets no CloseHandle.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY);
  auto res = runTool(selfPath(), helper({"cwd"}), {.deadline = 30s, .dirFd = fd});
  _close(fd);
  ASSERT_TRUE(res) << res.error().text;
  EXPECT_TRUE(syswin::samePath(res->out, dir.path())) << res->out << " vs " << dir.path();
}

TEST(Proc, StartToolDoesNotWait) {
  // Success means only that the child started; a detached thread kills it after 1 s.
  auto err = startTool(selfPath(), helper({"sleep", "60000"}), 1s);
  EXPECT_FALSE(err) << err->text;
  EXPECT_TRUE(startTool("C:/no/such/program.exe", {"p"}, 1s));
}

}  // namespace
}  // namespace tolvi
