// The status report as a user sees it: the built program run as nobody with a
// home folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/build_info.h"
#include "e2e_util.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;

void put(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class StatusReport : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  e2e::Outcome report() {
    e2e::giveAway(home_);
    return e2e::runInstaller({"--status", "--lang", "uz_latn"},
                             {{"HOME", home_}, {"LANG", "C"}, {"TOLVI_WORD_PROC", "tolviNoSuchProc"}});
  }
  std::string head() const {
    return std::string("Tolvimar — Word uchun qoʻshimcha\nOʻrnatuvchi ") + kVersion +
           " (oflayn: hamma fayllar ichida, internet kerak emas)\n";
  }
  std::string home_ = e2e::fakeHome();
};

TEST_F(StatusReport, NothingInstalled) {
  if (fs::exists("/Applications/Microsoft Word.app")) GTEST_SKIP() << "this machine has Word";
  auto r = report();
  EXPECT_EQ(r.out, head() +
                       "Word qoʻshimchasi oʻrnatilmagan\n"
                       "Scheherazade New shrifti yoʻq (arabcha matn uchun oʻrnatiladi)\n"
                       "Diqqat: Microsoft Word topilmadi. Oʻrnatish davom etadi.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

TEST_F(StatusReport, AddinFontsAndWordInPlace) {
  put(home_ + "/Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml",
      "<?xml version=\"1.0\"?>\n<OfficeApp xmlns=\"http://schemas.microsoft.com/office/appforoffice/1.1\">"
      "<Id> 56f2602a-80d0-4c59-a2ca-293c167b23cf </Id><Version>1.3.1.0</Version></OfficeApp>\n");
  put(home_ + "/Library/Fonts/ScheherazadeNew-Regular.ttf", "regular");
  put(home_ + "/Library/Fonts/scheherazadenew-bold.otf", "bold");
  put(home_ + "/Applications/Microsoft Word.app/Contents/Info.plist", "");
  auto r = report();
  EXPECT_EQ(r.out, head() +
                       "Word qoʻshimchasi oʻrnatilgan (versiya 1.3.1.0)\n"
                       "Scheherazade New shrifti bor\n");
  EXPECT_EQ(r.code, 0);
}

TEST_F(StatusReport, UnreadableAddinAndFontsFolderAreJustAbsent) {
  if (!e2e::asRoot()) GTEST_SKIP() << "needs root to shut the program's user out";
  std::string addin = home_ + "/Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml";
  put(addin, "<OfficeApp><Id>56f2602a-80d0-4c59-a2ca-293c167b23cf</Id></OfficeApp>");
  put(home_ + "/Library/Fonts/ScheherazadeNew-Regular.ttf", "regular");
  put(home_ + "/Library/Fonts/ScheherazadeNew-Bold.ttf", "bold");
  put(home_ + "/Applications/Microsoft Word.app/Contents/Info.plist", "");
  e2e::giveAway(home_);
  // Root owns them and shuts nobody out.
  ASSERT_EQ(chown(addin.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(addin.c_str(), 0600), 0);
  std::string fonts = home_ + "/Library/Fonts";
  ASSERT_EQ(chown(fonts.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(fonts.c_str(), 0700), 0);
  auto r = e2e::runInstaller({"--status", "--lang", "uz_latn"},
                             {{"HOME", home_}, {"LANG", "C"}, {"TOLVI_WORD_PROC", "tolviNoSuchProc"}});
  EXPECT_EQ(r.out, head() +
                       "Word qoʻshimchasi oʻrnatilmagan\n"
                       "Scheherazade New shrifti yoʻq (arabcha matn uchun oʻrnatiladi)\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

}  // namespace
}  // namespace tolvi
