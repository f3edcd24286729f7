/*
 * Checks the backup naming rules against real temporary folders and, for path mapping, against
 * plain strings. The folder tests build a Trash below a temporary home, then ask which backups are
 * found and in what order. The mapping test runs each path into a backup and then reads its top
 * name back, so that the two directions are held to each other as well as to the table.
 */
#include "sys/backup_layout.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/test_env.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;

// The last case puts later years on names that must be refused: a suffix that is no number, a run
// number of eleven digits, a prefix in the wrong letter case, and a plain file with a valid name.
// If any of them counted, it would win over the 2026 folder.
TEST(NewestBackupDir, ByStampThenRunNumber) {
  struct Case {
    const char* what;
    std::vector<std::string> dirs, files;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"no Trash", {}, {}, ""},
      {"one plain", {"Tolvimar-backup-20261201-101010"}, {}, "Tolvimar-backup-20261201-101010"},
      // Run 10 is later than run 2 although "-10" sorts before "-2" as text.
      {"run numbers as numbers",
       {"Tolvimar-backup-20261201-101010", "Tolvimar-backup-20261201-101010-2",
        "Tolvimar-backup-20261201-101010-10"},
       {},
       "Tolvimar-backup-20261201-101010-10"},
      {"a later stamp beats any run number",
       {"Tolvimar-backup-20261130-235959-9", "Tolvimar-backup-20261201-000000"},
       {},
       "Tolvimar-backup-20261201-000000"},
      {"names of another form and plain files do not count",
       {"Tolvimar-backup-20261201-101010", "Tolvimar-backup-zzzz", "Tolvimar-backup-20991231-000000-x",
        "Tolvimar-backup-29991231-000000-99999999999", "tolvimar-backup-20991231-000000"},
       {"Tolvimar-backup-20991231-000000"},
       "Tolvimar-backup-20261201-101010"},
  };
  for (const auto& c : cases) {
    // A new home for each case, so that folders of one case cannot be the newest in the next.
    testing::TempDir home;
    for (const auto& d : c.dirs) fs::create_directories(home / (".Trash/" + d));
    for (const auto& f : c.files) testing::put(home / (".Trash/" + f));
    EXPECT_EQ(newestBackupDir(testing::testMachine(home.path())), c.want.empty() ? "" : home / (".Trash/" + c.want)) << c.what;
  }
}

// A link is tried at both levels: first the Trash itself, then a single backup folder inside a
// real Trash.
TEST(NewestBackupDir, NoneThroughLinks) {
  testing::TempDir home, elsewhere;
  fs::create_directories(elsewhere / "Tolvimar-backup-20261201-101010");
  fs::create_directory_symlink(elsewhere.path(), home / ".Trash");
  EXPECT_EQ(newestBackupDir(testing::testMachine(home.path())), "");

  testing::TempDir home2;
  fs::create_directories(home2 / ".Trash/Tolvimar-backup-20261201-101010");
  // The link carries the later stamp, so it would come first if it were counted; the older real
  // folder must win.
  fs::create_directory_symlink(elsewhere / "Tolvimar-backup-20261201-101010",
                               home2 / ".Trash/Tolvimar-backup-20261202-101010");
  EXPECT_EQ(newestBackupDir(testing::testMachine(home2.path())), home2 / ".Trash/Tolvimar-backup-20261201-101010");
}

// Where the repair puts an item, and the name the restore reads back: a home
// entry never takes one of the backup's own names.
TEST(BackupPlace, ByPlaceBelowHomeWithTheBackupsOwnNamesEscaped) {
  struct Case {
    std::string path, home, want;
  };
  // "/hx/y" begins with the text "/h" but is not below that folder, and "/h/../elsewhere/c" leaves
  // home only once its dots are resolved; both must land under "_".
  const std::vector<Case> cases = {
      {"/h/Library/Containers/com.microsoft.Word/Data/Documents/wef/x", "/h",
       "/b/Library/Containers/com.microsoft.Word/Data/Documents/wef/x"},
      {"/private/tmp/a:b", "/h", "/b/_/private/tmp/ab"},
      {"/h/../elsewhere/c", "/h", "/b/_/elsewhere/c"},
      {"/hx/y", "/h/", "/b/_/hx/y"},
      {"/h//a/./b", "/h", "/b/a/b"},
      {"Library/x", ".", "/b/Library/x"},
      {"/abs/x", ".", "/b/_/abs/x"},
      {"/h/_", "/h", "/b/%_"},
      {"/h/_/inner", "/h", "/b/%_/inner"},
      {"/h/restored.txt", "/h", "/b/%restored.txt"},
      {"/h/%x", "/h", "/b/%%x"},
      {"/h/a/restored.txt", "/h", "/b/a/restored.txt"},
      {"/h/restored.txt-2", "/h", "/b/restored.txt-2"},
  };
  for (const auto& c : cases) {
    std::string got = backupPlace(c.path, c.home, "/b");
    // Items from outside home stop after this check, since the "_" entry has no home name to read
    // back.
    EXPECT_EQ(got, c.want) << c.path;
    // Read back, each top name gives the home's name it was made from.
    if (got.starts_with("/b/_/")) continue;
    // Skips the three characters of "/b/" and takes the next part: "/b/%_/inner" gives "%_". When
    // no slash follows, the count is huge and substr stops at the end of the string.
    std::string top = got.substr(3, got.find('/', 3) - 3);
    // The expected name is worked out by the standard library, independently of the code under
    // test.
    std::string homeTop = fs::path(c.path).lexically_relative(c.home).begin()->string();
    EXPECT_EQ(homeNameOf(top), std::optional<std::string>(homeTop)) << c.path;
  }
  EXPECT_EQ(homeNameOf("_"), std::nullopt);
  EXPECT_EQ(homeNameOf("restored.txt"), std::nullopt);
  EXPECT_EQ(homeNameOf("%"), std::optional<std::string>("%"));
}

TEST(BackupsWithItems, OnlyFoldersHoldingMoreThanFolders) {
  testing::TempDir home;
  const std::string trash = home / ".Trash/";
  fs::create_directories(trash + "Tolvimar-backup-20261201-101010/a/b/c");  // folders a failed move made
  testing::put(trash + "Tolvimar-backup-20261201-101010-2/a/b/item");
  testing::put(trash + "Tolvimar-backup-20261201-101010-3/restored.txt");  // a restore's record alone
  fs::create_directories(trash + "Tolvimar-backup-20261201-101010-4");
  // This backup holds nothing but a link, which counts as an item without being followed.
  fs::create_directory_symlink(home.path(), trash + "Tolvimar-backup-20261201-101010-4/link");
  fs::create_directories(home / "elsewhere/x");
  testing::put(home / "elsewhere/x/f");
  // Here the backup folder is itself a link. Its target does hold a file, so it is missing from
  // the result because of the link, not for being empty.
  fs::create_directory_symlink(home / "elsewhere", trash + "Tolvimar-backup-20261201-101010-5");
  EXPECT_EQ(backupsWithItems(testing::testMachine(home.path())),
            (std::vector<std::string>{trash + "Tolvimar-backup-20261201-101010-4",
                                      trash + "Tolvimar-backup-20261201-101010-3",
                                      trash + "Tolvimar-backup-20261201-101010-2"}));
  // Asked directly, to show that the first folder is left out for what it holds and not for its
  // name.
  EXPECT_FALSE(holdsItems(trash + "Tolvimar-backup-20261201-101010"));
}

}  // namespace
}  // namespace tolvi
