#include "sys/run_lock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/test_env.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;

TEST(RunLock, OneHolderAtATimeUntilItsDescriptorCloses) {
  testing::TempDir home;
  auto first = lockRun(home.path());
  ASSERT_TRUE(first.ok()) << first.error().text;
  EXPECT_EQ(fs::status(home / "Library/Application Support/TolviUz").permissions() & fs::perms::all,
            fs::perms::owner_all);
  auto second = lockRun(home.path());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().kind, ErrKind::busy);
  *first = UniqueFd();
  EXPECT_TRUE(lockRun(home.path()).ok());
}

// A link where our folder or the lock file should be is never followed: the
// home folder itself holds the lock, still one run at a time.
TEST(RunLock, NeverThroughALinkAndStillOneAtATime) {
  testing::TempDir home, elsewhere;
  const std::string ours = home / "Library/Application Support/TolviUz";
  fs::create_directories(ours);
  fs::create_symlink(elsewhere / "run.lock", ours + "/run.lock");
  for (int i = 0; i < 2; i++) {
    auto first = lockRun(home.path());
    ASSERT_TRUE(first.ok()) << first.error().text;
    auto second = lockRun(home.path());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().kind, ErrKind::busy);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    // Then a link in place of the folder.
    fs::remove_all(home / "Library");
    fs::create_directories(home / "Library/Application Support");
    fs::create_directory_symlink(elsewhere.path(), ours);
  }
}

}  // namespace
}  // namespace tolvi
