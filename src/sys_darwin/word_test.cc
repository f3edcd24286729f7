#include "sys/word.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "base/test_env.h"
#include "sys/trash.h"

namespace tolvi {
namespace {

using testing::FakeProcess;
using testing::put;
using testing::slurp;
using testing::TempDir;
namespace fs = std::filesystem;

TEST(WordPaths, StartAtHome) {
  EXPECT_EQ(addinPath("/Users/ali"),
            "/Users/ali/Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml");
  EXPECT_EQ(trashPath("/Users/ali"), "/Users/ali/.Trash");
  EXPECT_EQ(wordContainer("."), "./Library/Containers/com.microsoft.Word/Data");
}

TEST(WordInstalled, InTheMachinesOrTheUsersApplications) {
  struct Case {
    const char* where;  // the Applications folder below home that holds Word; none: ""
    std::string machineApps;
    bool found;
  } cases[] = {
      {"", "_system/Applications", false},
      {"_system/Applications", "_system/Applications", true},
      {"Applications", "_system/Applications", true},
      {"_system/Applications", "", false},  // a machine without that folder
      {"Applications", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " with " + c.machineApps);
    TempDir dir;
    Machine m = testing::testMachine(dir.path());
    m.applications = c.machineApps.empty() ? "" : dir / c.machineApps;
    if (*c.where) put(dir / (std::string(c.where) + "/Microsoft Word.app/Contents/Info.plist"));
    EXPECT_EQ(wordInstalled(m), c.found);
  }
}

TEST(WordRunning, MatchesTheWholeProcessName) {
  TempDir dir;
  std::string name = "tolviW" + std::to_string(getpid());
  EXPECT_FALSE(processRunning(name));
  FakeProcess word(dir.path(), name);
  ASSERT_TRUE(word.started());
  EXPECT_TRUE(processRunning(name));
  EXPECT_FALSE(processRunning(name.substr(0, name.size() - 1)));
}

TEST(RemoveAddinFile, TwoRemovalsKeepBothFiles) {
  TempDir dir;
  Machine m = testing::testMachine(dir.path());
  std::string path = addinPath(dir.path());
  put(path, "first");
  ASSERT_FALSE(removeAddinFile(m, path));
  put(path, "second");
  ASSERT_FALSE(removeAddinFile(m, path));
  EXPECT_FALSE(fs::exists(path));

  struct stat st;
  ASSERT_EQ(stat(trashPath(dir.path()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(slurp(trashPath(dir.path()) + "/TolviUz.xml.1700000000"), "first");
  EXPECT_EQ(slurp(trashPath(dir.path()) + "/TolviUz.xml.1700000000-2"), "second");
}

TEST(RemoveAddinFile, DeletesWhenTheTrashCannotBeMade) {
  TempDir dir;
  Machine m = testing::testMachine(dir.path());
  put(dir / ".Trash", "a file where the Trash belongs");
  std::string path = addinPath(dir.path());
  put(path, "x");
  EXPECT_FALSE(removeAddinFile(m, path));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(slurp(dir / ".Trash"), "a file where the Trash belongs");
  // Nothing left to delete: now the deletion's error comes back.
  auto err = removeAddinFile(m, path);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, ErrKind::notFound) << err->text;
  EXPECT_NE(err->text.find(path), std::string::npos);
}

}  // namespace
}  // namespace tolvi
