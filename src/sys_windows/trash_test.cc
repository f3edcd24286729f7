#include "sys/trash.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "sys_windows/listing.h"
#include "sys_windows/test_helper.h"

namespace tolvi {
namespace {

using syswin::test::exists;
using syswin::test::TempDir;

struct TrashTest : ::testing::Test {
  TempDir home;
  Machine m;
  void SetUp() override {
    m.home = home.path();
    m.now = [] { return std::time_t{1700000000}; };
  }
};

TEST_F(TrashTest, AFileAndAFolderGoToTheRecycleBin) {
  bool checkedUnixTrash = false;
  std::string file = home.path() + "/TolviUz.xml", dir = home.path() + "/ext";
  syswin::test::writeBytes(file, "<x/>");
  ASSERT_TRUE(CreateDirectoryW(syswin::sysPath(dir).c_str(), nullptr));
  syswin::test::writeBytes(dir + "/inner.js", "js");
  EXPECT_FALSE(trashOrDelete(m, file, "TolviUz.xml"));
  EXPECT_FALSE(trashOrDelete(m, dir, "TolviUz-ext"));
  EXPECT_FALSE(exists(file));
  EXPECT_FALSE(exists(dir));
  // Wine's Recycle Bin is the unix user's trash, where one exists (without
  // it the shell deletes, as on a volume that has no Recycle Bin).
  // Wine names the unix home (\??\Z:\…) in WINEHOMEDIR.
  wchar_t buf[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"WINEHOMEDIR", buf, MAX_PATH);
  std::string unixHome = syswin::narrow(std::wstring_view(buf, n < MAX_PATH ? n : 0));
  if (unixHome.starts_with("\\??\\")) unixHome.erase(0, 4);
  if (!unixHome.empty()) {
    std::string trash = unixHome + "/.local/share/Trash/files/";
    if (exists(trash)) {
      EXPECT_TRUE(exists(trash + "TolviUz.xml")) << trash;
      EXPECT_TRUE(exists(trash + "ext\\inner.js")) << trash;
      checkedUnixTrash = true;
    }
  }
  if (!checkedUnixTrash) std::printf("(no unix trash to look into: only the moves were checked)\n");
}

TEST_F(TrashTest, NamesOutsideTheCodePageGoToo) {
  std::string file = home.path() + "/Ўзбекча ёзув.xml";
  syswin::test::writeBytes(file, "x");
  // Wine stores such a name only under a UTF-8 unix locale (LANG=C.UTF-8).
  if (!exists(file) && GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "Wine runs without a UTF-8 locale";
  ASSERT_TRUE(exists(file));
  EXPECT_FALSE(trashOrDelete(m, file, "x"));
  EXPECT_FALSE(exists(file));
}

TEST_F(TrashTest, AMissingPathIsAnError) {
  auto err = trashOrDelete(m, home.path() + "/none", "none");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, ErrKind::notFound);
}

TEST_F(TrashTest, APathTheShellCannotTakeIsDeletedByUs) {
  // Past MAX_PATH the shell cannot name it: the plain deletion takes over.
  std::string deep = home.path() + "/deep";
  std::string at = deep;
  for (int i = 0; i < 12; i++) at += "\\" + std::string(24, static_cast<char>('a' + i));
  ASSERT_FALSE(makeDirs(at, 0755));
  syswin::test::writeBytes(at + "/f.txt", "x");
  ASSERT_TRUE(exists(at + "/f.txt"));
  ASSERT_GT(at.size(), static_cast<size_t>(MAX_PATH));
  EXPECT_FALSE(trashOrDelete(m, at, "deep"));
  EXPECT_FALSE(exists(at));
  EXPECT_TRUE(exists(deep)) << "only the path given goes";
}

TEST_F(TrashTest, TreeRemovalTakesReadOnlyFiles) {
  std::string dir = home.path() + "/ro";
  ASSERT_TRUE(CreateDirectoryW(syswin::sysPath(dir).c_str(), nullptr));
  syswin::test::writeBytes(dir + "/f", "x");
  SetFileAttributesW(syswin::sysPath(dir + "/f").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(syswin::removeTree(dir));
  EXPECT_FALSE(exists(dir));
  EXPECT_TRUE(syswin::removeTree(dir)) << "gone is an error";
}

TEST_F(TrashTest, MovesIntoAFolderNeverReplace) {
  std::string into = home.path() + "/into";
  ASSERT_TRUE(CreateDirectoryW(syswin::sysPath(into).c_str(), nullptr));
  syswin::test::writeBytes(into + "/name", "old");
  syswin::test::writeBytes(home.path() + "/a", "new");
  auto moved = moveInto(home.path() + "/a", into, "name");
  ASSERT_TRUE(moved) << moved.error().text;
  EXPECT_EQ(*moved, into + "/name-2");
  EXPECT_EQ(syswin::test::readBytes(into + "/name"), "old");
  EXPECT_EQ(syswin::test::readBytes(*moved), "new");
}

}  // namespace
}  // namespace tolvi
