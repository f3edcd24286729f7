/*
 * Checks that lockRun admits one holder per home folder, both on run.lock and on the fallback that
 * holds the home folder itself. The inner block in each test limits the first holder's life, so
 * the calls after it show the release.
 */
#include "sys/run_lock.h"

#include <gtest/gtest.h>

#include "sys/places.h"
#include "sys/proc.h"
#include "sys_windows/test_helper.h"

namespace tolvi {
namespace {

using namespace std::chrono_literals;

int lockFromAnotherProcess(const std::string& home) {
  // A helper that failed to run or timed out gives -1, distinct from its own codes 0, 3 and 4.
  auto res = runTool(syswin::test::selfPath(), {"helper", "--sys-helper", "lock", home}, {.deadline = 30s});
  return res ? res->exitCode : -1;
}

TEST(RunLock, OneHolderAtATime) {
  syswin::test::TempDir home;
  {
    auto held = lockRun(home.path());
    ASSERT_TRUE(held) << held.error().text;
    EXPECT_TRUE(syswin::test::exists(ourFolder(home.path()) + "/run.lock"));
    // LockFileEx ties the lock to the handle, so even the process that holds it is refused a
    // second time.
    auto again = lockRun(home.path());
    ASSERT_FALSE(again) << "a second handle of this process";
    EXPECT_EQ(again.error().kind, ErrKind::busy);
    EXPECT_EQ(lockFromAnotherProcess(home.path()), 3) << "another process is told it is busy";
  }
  EXPECT_EQ(lockFromAnotherProcess(home.path()), 0) << "released when the handle closed";
  EXPECT_TRUE(lockRun(home.path()));
}

TEST(RunLock, WithoutOurFolderTheHomeFolderIsHeld) {
  syswin::test::TempDir home;
  // A file where our folder belongs: the folder cannot be made.
  syswin::test::writeBytes(ourFolder(home.path()), "in the way");
  {
    auto held = lockRun(home.path());
    ASSERT_TRUE(held) << held.error().text;
    auto again = lockRun(home.path());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, ErrKind::busy);
    EXPECT_EQ(lockFromAnotherProcess(home.path()), 3);
    // Others still work inside.
    syswin::test::writeBytes(home.path() + "/note", "x");
    EXPECT_EQ(syswin::test::readBytes(home.path() + "/note"), "x");
  }
  EXPECT_EQ(lockFromAnotherProcess(home.path()), 0);
}

}  // namespace
}  // namespace tolvi
