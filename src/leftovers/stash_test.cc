#include "leftovers/stash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/test_env.h"

namespace tolvi {
namespace {

using testing::put;
using testing::slurp;
using testing::TempDir;
namespace fs = std::filesystem;

TEST(Stash, Targets) {
  struct Case {
    std::string path, home, want;
  };
  const std::vector<Case> cases = {
      {"/h/Library/Containers/com.microsoft.Word/Data/Documents/wef/x", "/h",
       "/b/Library/Containers/com.microsoft.Word/Data/Documents/wef/x"},
      {"/private/tmp/a:b", "/h", "/b/_/private/tmp/ab"},
      {"/h/../elsewhere/c", "/h", "/b/_/elsewhere/c"},
      {"/hx/y", "/h/", "/b/_/hx/y"},
      {"/h//a/./b", "/h", "/b/a/b"},
      {"Library/x", ".", "/b/Library/x"},
      {"/abs/x", ".", "/b/_/abs/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(stashTarget(c.path, c.home, "/b"), c.want) << c.path;
}

TEST(Stash, MovesWithContentTimesAndModes) {
  TempDir home, outside;
  std::string backup = home / ".Trash/Tolvimar-backup-20260101-000000";
  std::string in = home / "Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml";
  put(in, "add-in");
  chmod(in.c_str(), 0640);
  fs::last_write_time(in, fs::file_time_type(std::chrono::seconds(1700000000)));
  std::string dir = home / "Library/Containers/com.microsoft.Word/Data/Library/WebKit/site";
  put(dir + "/inner/f", "inside");
  std::string far = outside / "a:b";
  put(far, "far");

  ASSERT_EQ(stash(in, home.path(), backup), std::nullopt);
  ASSERT_EQ(stash(dir, home.path(), backup), std::nullopt);
  ASSERT_EQ(stash(far, home.path(), backup), std::nullopt);

  std::string moved = backup + "/Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml";
  EXPECT_FALSE(fs::exists(in));
  EXPECT_EQ(slurp(moved), "add-in");
  EXPECT_EQ(fs::status(moved).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::last_write_time(moved), fs::file_time_type(std::chrono::seconds(1700000000)));
  EXPECT_EQ(slurp(backup + "/Library/Containers/com.microsoft.Word/Data/Library/WebKit/site/inner/f"),
            "inside");
  EXPECT_EQ(slurp(backup + "/_" + outside.path() + "/ab"), "far");
  // Every folder the backup needed is the owner's alone.
  for (std::string d = fs::path(moved).parent_path(); d.size() >= backup.size();
       d = fs::path(d).parent_path())
    EXPECT_EQ(fs::status(d).permissions() & fs::perms::all, fs::perms::owner_all) << d;
}

TEST(Stash, NeverReplacesWhatTheBackupHolds) {
  // Two runs in one second share the folder.
  TempDir home;
  std::string backup = home / ".Trash/Tolvimar-backup-20260101-000000";
  std::string f = home / "Library/x.json";
  for (const char* text : {"first", "second", "third"}) {
    put(f, text);
    ASSERT_EQ(stash(f, home.path(), backup), std::nullopt);
  }
  EXPECT_EQ(slurp(backup + "/Library/x.json"), "first");
  EXPECT_EQ(slurp(backup + "/Library/x.json-2"), "second");
  EXPECT_EQ(slurp(backup + "/Library/x.json-3"), "third");
}

TEST(Stash, FailuresChangeNothing) {
  TempDir home;
  std::string backup = home / ".Trash/Tolvimar-backup-20260101-000000";
  put(home / ".Trash/Tolvimar-backup-20260101-000000", "a file where the backup should be");
  put(home / "Library/x", "x");
  auto err = stash(home / "Library/x", home.path(), backup);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text.rfind("mkdir ", 0), 0u) << err->text;
  EXPECT_EQ(slurp(home / "Library/x"), "x");
  // A leftover that vanished: the rename's error.
  fs::remove(backup);
  err = stash(home / "Library/gone", home.path(), backup);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text.rfind("rename ", 0), 0u) << err->text;
}

TEST(Stash, AfterStashRemovesAnEmptiedOriginParent) {
  TempDir home;
  std::string def = home / "Library/WebKit/WebsiteData/Default/";
  fs::create_directories(def + "A");
  fs::create_directories(def + "C/D2");
  fs::create_directories(home / "Library/Other/A");
  afterStash(def + "A/B");
  afterStash(def + "C/D");
  afterStash(home / "Library/Other/A/B");
  EXPECT_FALSE(fs::exists(def + "A"));
  EXPECT_TRUE(fs::exists(def + "C"));
  EXPECT_TRUE(fs::exists(home / "Library/Other/A"));
}

TEST(Pretty, ShowsHomeAsTilde) {
  EXPECT_EQ(pretty("/h/Library/x", "/h"), "~/Library/x");
  EXPECT_EQ(pretty("/h", "/h"), "~");
  EXPECT_EQ(pretty("/h/", "/h"), "~");
  EXPECT_EQ(pretty("/elsewhere/x", "/h"), "/elsewhere/x");
  EXPECT_EQ(pretty("/hx/y", "/h"), "/hx/y");
  EXPECT_EQ(pretty("Library/x", "."), "~/Library/x");
}

}  // namespace
}  // namespace tolvi
