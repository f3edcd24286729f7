/*
 * Checks that fonts are installed, registered and found again. The font folders are temporary, but
 * installFont and fontPresent work on the registry systemRegistry gives, so each test that
 * installs a font also removes its value. A font in the user's folder needs both the file and its
 * value, while one in the machine's folder needs the file alone.
 */
#include "sys/fonts.h"

#include <gtest/gtest.h>

#include "sys_windows/fonts_reg.h"
#include "sys_windows/test_helper.h"

namespace tolvi {
namespace {

using syswin::test::TempDir;

// Gives each test its own pair of folders: home, below which the user's fonts go, and system,
// which stands for the machine's font folder.
struct FontsTest : ::testing::Test {
  TempDir home, system;
  Machine m;
  void SetUp() override {
    m.home = home.path();
    m.systemFonts = system.path();
  }
  // The first entry of fontDirs is the user's folder, the one installFont writes to.
  std::string userFont(const std::string& file) { return fontDirs(m)[0] + "/" + file; }
};

TEST_F(FontsTest, InstallWritesAndRegistersTheFile) {
  const std::string file = "ScheherazadeNew-Regular.ttf";
  EXPECT_FALSE(fontPresent(m, file));
  ASSERT_FALSE(installFont(m, file, "font bytes"));
  EXPECT_EQ(syswin::test::readBytes(userFont(file)), "font bytes");
  // The value must hold the full path with backslashes, although paths inside the program use '/'.
  EXPECT_EQ(syswin::systemRegistry().read(syswin::Hive::user, syswin::kFontsKey, "Scheherazade New Regular (TrueType)"),
            syswin::backslashed(userFont(file)));
  EXPECT_TRUE(fontPresent(m, file));
  // Names are compared by fontKey, which ignores letter case and the extension, so this asks for
  // the same font.
  EXPECT_TRUE(fontPresent(m, "SCHEHERAZADENEW-REGULAR.otf"));
  syswin::systemRegistry().remove(syswin::kFontsKey, "Scheherazade New Regular (TrueType)");
}

TEST_F(FontsTest, AFileAlreadyThereIsNeverOverwritten) {
  const std::string file = "ScheherazadeNew-Bold.ttf";
  ASSERT_FALSE(installFont(m, file, "first"));
  // The bytes differ from those on disk, so the file is taken for the user's. The same bytes would
  // be accepted as an install that had stopped early.
  auto err = installFont(m, file, "second");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, ErrKind::exists);
  EXPECT_EQ(syswin::test::readBytes(userFont(file)), "first");
  syswin::systemRegistry().remove(syswin::kFontsKey, "Scheherazade New Bold (TrueType)");
}

TEST_F(FontsTest, OurFileWithoutItsValueIsRegisteredAgain) {
  // What an install stopped between the file and its value leaves.
  const std::string file = "ScheherazadeNew-Regular.ttf", value = "Scheherazade New Regular (TrueType)";
  ASSERT_FALSE(installFont(m, file, "font bytes"));
  syswin::systemRegistry().remove(syswin::kFontsKey, value);
  // The file is still there, but without a value naming it the user's font does not count as
  // installed.
  EXPECT_FALSE(fontPresent(m, file));
  ASSERT_FALSE(installFont(m, file, "font bytes"));
  EXPECT_EQ(syswin::systemRegistry().read(syswin::Hive::user, syswin::kFontsKey, value),
            syswin::backslashed(userFont(file)));
  EXPECT_TRUE(fontPresent(m, file));
  // Other bytes under the name stay the user's.
  syswin::systemRegistry().remove(syswin::kFontsKey, value);
  syswin::test::writeBytes(userFont(file), "the user's own");
  // This fails on the differing bytes before the registry is written, so no value is left to
  // remove afterwards.
  auto err = installFont(m, file, "font bytes");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, ErrKind::exists);
  EXPECT_EQ(syswin::test::readBytes(userFont(file)), "the user's own");
}

TEST_F(FontsTest, OneInTheMachineFolderCountsAsInstalled) {
  // No value is written for this one: fontPresent asks for registration only in the user's folder.
  syswin::test::writeBytes(system.path() + "/scheherazadenew-bold.TTF", "x");
  EXPECT_TRUE(fontPresent(m, "ScheherazadeNew-Bold.ttf"));
  EXPECT_FALSE(fontPresent(m, "ScheherazadeNew-Regular.ttf"));
}

// The two Scheherazade files have fixed face names with spaces; any other file keeps its stem as
// written.
TEST(FontNames, TheRegistryNamesTheFaces) {
  EXPECT_EQ(syswin::fontValueName("ScheherazadeNew-Regular.ttf"), "Scheherazade New Regular (TrueType)");
  EXPECT_EQ(syswin::fontValueName("ScheherazadeNew-Bold.ttf"), "Scheherazade New Bold (TrueType)");
  EXPECT_EQ(syswin::fontValueName("Other.ttf"), "Other (TrueType)");
}

}  // namespace
}  // namespace tolvi
