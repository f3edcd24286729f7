#include "sys_darwin/word.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "base/test_env.h"
#include "sys_darwin/trash.h"

namespace tolvi {
namespace {

using testing::FakeProcess;
using testing::put;
using testing::ScopedEnv;
using testing::slurp;
using testing::TempDir;
namespace fs = std::filesystem;

TEST(WordPaths, StartAtHomeOrTheCurrentFolder) {
  {
    ScopedEnv home("HOME", "/Users/ali");
    EXPECT_EQ(addinPath(), "/Users/ali/Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml");
    EXPECT_EQ(trashDir(), "/Users/ali/.Trash");
  }
  for (std::optional<std::string> unknown : {std::optional<std::string>(""), std::optional<std::string>()}) {
    ScopedEnv home("HOME", unknown);
    EXPECT_EQ(wordContainer(), "./Library/Containers/com.microsoft.Word/Data");
  }
}

TEST(WordInstalled, FoundInTheUsersOwnApplications) {
  if (fs::exists("/Applications/Microsoft Word.app")) GTEST_SKIP() << "this machine has Word";
  TempDir dir;
  ScopedEnv home("HOME", dir.path());
  EXPECT_FALSE(wordInstalled());
  put(dir / "Applications/Microsoft Word.app/Contents/Info.plist");
  EXPECT_TRUE(wordInstalled());
}

TEST(WordRunning, MatchesTheWholeProcessName) {
  TempDir dir;
  std::string name = "tolviW" + std::to_string(getpid());
  {
    ScopedEnv proc("TOLVI_WORD_PROC", "");
    EXPECT_EQ(wordProcessName(), "Microsoft Word");
  }
  ScopedEnv proc("TOLVI_WORD_PROC", name);
  EXPECT_FALSE(wordRunning());
  FakeProcess word(dir.path(), name);
  ASSERT_TRUE(word.started());
  EXPECT_TRUE(wordRunning());
  EXPECT_TRUE(checkWordRunning());
  ScopedEnv partial("TOLVI_WORD_PROC", name.substr(0, name.size() - 1));
  EXPECT_FALSE(wordRunning());
}

TEST(RemoveAddinFile, TwoRemovalsKeepBothFiles) {
  TempDir dir;
  ScopedEnv home("HOME", dir.path());
  std::string path = addinPath();
  put(path, "first");
  ASSERT_FALSE(removeAddinFile(path));
  put(path, "second");
  ASSERT_FALSE(removeAddinFile(path));
  EXPECT_FALSE(fs::exists(path));

  struct stat st;
  ASSERT_EQ(stat(trashDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(trashDir())) {
    EXPECT_EQ(e.path().filename().string().rfind("TolviUz.xml.", 0), 0u) << e.path();
    kept.push_back(slurp(e.path()));
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"first", "second"}));
}

TEST(RemoveAddinFile, DeletesWhenTheTrashCannotBeMade) {
  TempDir dir;
  ScopedEnv home("HOME", dir.path());
  put(dir / ".Trash", "a file where the Trash belongs");
  std::string path = addinPath();
  put(path, "x");
  EXPECT_FALSE(removeAddinFile(path));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(slurp(dir / ".Trash"), "a file where the Trash belongs");
  // Nothing left to delete: now the deletion's error comes back.
  auto err = removeAddinFile(path);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, ErrKind::notFound) << err->text;
  EXPECT_NE(err->text.find(path), std::string::npos);
}

}  // namespace
}  // namespace tolvi
