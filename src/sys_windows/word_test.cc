#include "sys/word.h"

#include <gtest/gtest.h>

#include "sys/places.h"
#include "sys_windows/test_helper.h"

namespace tolvi {
namespace {

using syswin::test::TempDir;

TEST(WordRunning, AProcessNamedWinwordIsSeenInAnyCase) {
  TempDir dir;
  std::string word = dir.path() + "/WINWORD.EXE";
  ASSERT_TRUE(CopyFileW(syswin::sysPath(syswin::test::selfPath()).c_str(), syswin::sysPath(word).c_str(), TRUE));
  EXPECT_FALSE(processRunning("WINWORD.EXE"));
  std::wstring line = L"\"" + syswin::widen(word) + L"\" --sys-helper sleep 60000";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_TRUE(processRunning("WINWORD.EXE"));
  EXPECT_TRUE(processRunning("winword.exe"));
  EXPECT_FALSE(processRunning("WINWORD"));
  EXPECT_FALSE(processRunning("WORD.EXE"));
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_FALSE(processRunning("WINWORD.EXE"));
}

TEST(WordPlaces, EveryPathLiesBelowHome) {
  const std::string home = "C:/Users/u", local = home + "/AppData/Local";
  EXPECT_EQ(addinPath(home), local + "/TolviUz/TolviUz.xml");
  EXPECT_EQ(ourFolder(home), local + "/TolviUz");
  EXPECT_EQ(wordCacheDb(home), "");
  auto roots = repairRoots(home);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0].dir, local + "/Microsoft/Office/16.0/Wef");
  EXPECT_EQ(roots[1].dir, local + "/Packages/Microsoft.Win32WebViewHost_cw5n1h2txyewy/AC");
}

}  // namespace
}  // namespace tolvi
