/*
 * Builds backup folders under a temporary home and checks which are recognised, in what order, and
 * when one counts as holding items. The steps build on each other: the folder is missing at first,
 * then filled, and dirs[0] later gains subfolders and a file.
 */
#include "sys/backup_layout.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "sys/trash.h"
#include "sys_windows/test_helper.h"

namespace tolvi {
namespace {

TEST(BackupLayout, BackupsLieInTempNewestFirst) {
  syswin::test::TempDir home;
  Machine m;
  m.home = home.path();
  m.backups = trashPath(m.home);
  const std::string& temp = m.backups;
  EXPECT_TRUE(backupDirsNewestFirst(m).empty()) << "no folder yet";
  // Only the first three names are backups; the last two must be left out.
  for (const char* name : {"Tolvimar-backup-20260101-120000", "Tolvimar-backup-20260101-120000-3",
                           "Tolvimar-backup-20250101-120000", "Tolvimar-backup-x", "other"})
    ASSERT_FALSE(makeDirs(temp + "/" + name, 0700));
  // By its name this would be the newest, so only the check for a directory keeps it out.
  syswin::test::writeBytes(temp + "/Tolvimar-backup-20270101-120000", "a file, not a backup");
  auto dirs = backupDirsNewestFirst(m);
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(dirs[0], temp + "/Tolvimar-backup-20260101-120000-3");
  EXPECT_EQ(dirs[1], temp + "/Tolvimar-backup-20260101-120000");
  EXPECT_EQ(dirs[2], temp + "/Tolvimar-backup-20250101-120000");

  EXPECT_FALSE(holdsItems(dirs[0]));
  ASSERT_FALSE(makeDirs(dirs[0] + "/a/b", 0700));
  EXPECT_FALSE(holdsItems(dirs[0])) << "folders only";
  syswin::test::writeBytes(dirs[0] + "/a/b/item", "x");
  EXPECT_TRUE(holdsItems(dirs[0]));
  EXPECT_TRUE(holdsItems(temp + "/missing")) << "what cannot be seen may hold anything";
  // The two older backups are still empty, which leaves dirs[0] alone.
  EXPECT_EQ(backupsWithItems(m), std::vector<std::string>{dirs[0]});
}

}  // namespace
}  // namespace tolvi
