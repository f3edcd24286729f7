#include "sys_darwin/places.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/test_env.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;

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
    testing::TempDir home;
    for (const auto& d : c.dirs) fs::create_directories(home / (".Trash/" + d));
    for (const auto& f : c.files) testing::put(home / (".Trash/" + f));
    EXPECT_EQ(newestBackupDir(home.path()), c.want.empty() ? "" : home / (".Trash/" + c.want)) << c.what;
  }
}

TEST(NewestBackupDir, NoneThroughLinks) {
  testing::TempDir home, elsewhere;
  fs::create_directories(elsewhere / "Tolvimar-backup-20261201-101010");
  fs::create_directory_symlink(elsewhere.path(), home / ".Trash");
  EXPECT_EQ(newestBackupDir(home.path()), "");

  testing::TempDir home2;
  fs::create_directories(home2 / ".Trash/Tolvimar-backup-20261201-101010");
  fs::create_directory_symlink(elsewhere / "Tolvimar-backup-20261201-101010",
                               home2 / ".Trash/Tolvimar-backup-20261202-101010");
  EXPECT_EQ(newestBackupDir(home2.path()), home2 / ".Trash/Tolvimar-backup-20261201-101010");
}

}  // namespace
}  // namespace tolvi
