#include "sys/fonts.h"

#include <gtest/gtest.h>

#include "sys_windows/fonts_reg.h"
#include "sys_windows/test_helper.h"

namespace tolvi {
namespace {

using win::test::TempDir;

struct FontsTest : ::testing::Test {
  TempDir home, system;
  Machine m;
  void SetUp() override {
    m.home = home.path();
    m.systemFonts = system.path();
  }
  std::string userFont(const std::string& file) { return fontDirs(m)[0] + "/" + file; }
};

TEST_F(FontsTest, InstallWritesAndRegistersTheFile) {
  const std::string file = "ScheherazadeNew-Regular.ttf";
  EXPECT_FALSE(fontPresent(m, file));
  ASSERT_FALSE(installFont(m, file, "font bytes"));
  EXPECT_EQ(win::test::readBytes(userFont(file)), "font bytes");
  EXPECT_EQ(win::systemRegistry().read(win::Hive::user, win::kFontsKey, "Scheherazade New Regular (TrueType)"),
            win::backslashed(userFont(file)));
  EXPECT_TRUE(fontPresent(m, file));
  EXPECT_TRUE(fontPresent(m, "SCHEHERAZADENEW-REGULAR.otf"));
  win::systemRegistry().remove(win::kFontsKey, "Scheherazade New Regular (TrueType)");
}

TEST_F(FontsTest, AFileAlreadyThereIsNeverOverwritten) {
  const std::string file = "ScheherazadeNew-Bold.ttf";
  ASSERT_FALSE(installFont(m, file, "first"));
  auto err = installFont(m, file, "second");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, ErrKind::exists);
  EXPECT_EQ(win::test::readBytes(userFont(file)), "first");
  win::systemRegistry().remove(win::kFontsKey, "Scheherazade New Bold (TrueType)");
}

TEST_F(FontsTest, OneInTheMachineFolderCountsAsInstalled) {
  win::test::writeBytes(system.path() + "\\scheherazadenew-bold.TTF", "x");
  EXPECT_TRUE(fontPresent(m, "ScheherazadeNew-Bold.ttf"));
  EXPECT_FALSE(fontPresent(m, "ScheherazadeNew-Regular.ttf"));
}

TEST(FontNames, TheRegistryNamesTheFaces) {
  EXPECT_EQ(win::fontValueName("ScheherazadeNew-Regular.ttf"), "Scheherazade New Regular (TrueType)");
  EXPECT_EQ(win::fontValueName("ScheherazadeNew-Bold.ttf"), "Scheherazade New Bold (TrueType)");
  EXPECT_EQ(win::fontValueName("Other.ttf"), "Other (TrueType)");
}

}  // namespace
}  // namespace tolvi
