#include "install/install.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "lang/messages.h"
#include "sys/word.h"

namespace tolvi {
namespace {

using testing::AsUser;
using testing::TempDir;

struct StepCall {
  int n, total;
  std::string label;
  bool operator==(const StepCall&) const = default;
};
void PrintTo(const StepCall& c, std::ostream* os) { *os << c.n << "/" << c.total << " " << c.label; }

TEST(InstallSel, StepsForTheUsualSelections) {
  const std::string addin = "Word qoʻshimchasi", reg = "Shrift: ScheherazadeNew-Regular.ttf",
                    bold = "Shrift: ScheherazadeNew-Bold.ttf", chrome = "Chrome / Edge kengaytmasi",
                    firefox = "Firefox kengaytmasi";
  struct Case {
    std::vector<std::string> sel;
    std::vector<StepCall> want;
  };
  const std::vector<Case> cases = {
      {{}, {{1, 3, addin}, {2, 3, reg}, {3, 3, bold}}},
      {{"word", "font", "chrome"}, {{1, 4, addin}, {2, 4, reg}, {3, 4, bold}, {4, 4, chrome}}},
      {{"word", "font", "chrome", "firefox"},
       {{1, 5, addin}, {2, 5, reg}, {3, 5, bold}, {4, 5, chrome}, {5, 5, firefox}}},
      {{"font"}, {{1, 2, reg}, {2, 2, bold}}},
      {{"firefox"}, {{1, 1, firefox}}},
      {{"chrome", "edge"}, {{1, 1, chrome}}},
  };
  setLang("uz_latn");
  for (const auto& c : cases) {
    TempDir home;
    std::vector<StepCall> got;
    auto out = std::make_shared<StringWriter>();
    tolvi::Setup s = newSetup("", out, testing::testMachine(home.path()));
    s.step = [&](int n, int total, const std::string& label) { got.push_back({n, total, label}); };
    int rc;
    {
      AsUser user(home.path());
      rc = installSel(s, c.sel);
    }
    EXPECT_EQ(rc, 0) << out->text();
    EXPECT_EQ(got, c.want) << ::testing::PrintToString(c.sel);
  }
  setLang("uz");
}

// Word's container shut to the installer, as macOS does when the user refuses
// it: the add-in fails with the line that says where to allow it, and the
// fonts, which lie outside the container, still go in.
TEST(InstallSel, RefusedContainerStillInstallsTheFonts) {
  setLang("uz_latn");
  TempDir home;
  const std::string wef = home / "Library/Containers/com.microsoft.Word/Data/Documents/wef";
  std::filesystem::create_directories(wef);
  if (geteuid() == 0) {
    struct passwd* pw = getpwnam("nobody");
    ASSERT_NE(pw, nullptr);
    for (const auto& e : std::filesystem::recursive_directory_iterator(home.path()))
      ASSERT_EQ(chown(e.path().c_str(), pw->pw_uid, pw->pw_gid), 0);
  }
  std::filesystem::permissions(wef, std::filesystem::perms(0555));
  auto out = std::make_shared<StringWriter>();
  tolvi::Setup s = newSetup("", out, testing::testMachine(home.path()));
  int rc;
  {
    AsUser user(home.path());
    rc = installSel(s, {"word", "font"});
  }
  std::string text = out->text();
  EXPECT_EQ(rc, 1) << text;
  EXPECT_NE(text.find("Xato: qoʻshimcha yozilmadi: "), std::string::npos) << text;
  EXPECT_NE(text.find("Diqqat: macOS boshqa dasturning maʼlumotlariga kirish ruxsatini bermadi (" +
                      home / "Library/Containers/com.microsoft.Word)"),
            std::string::npos)
      << text;
  for (const char* font : {"ScheherazadeNew-Regular.ttf", "ScheherazadeNew-Bold.ttf"}) {
    EXPECT_TRUE(std::filesystem::exists(home / ("Library/Fonts/" + std::string(font)))) << font;
    EXPECT_NE(text.find("✓ " + std::string(font) + " shrifti oʻrnatildi"), std::string::npos) << text;
  }
  // The add-in is not there, so nothing may promise its button.
  EXPECT_EQ(text.find("Tayyor."), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(wef + "/TolviUz.xml"));
  setLang("uz");
}

TEST(InstallSel, SuperuserReportsNoStep) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDir home;
  auto out = std::make_shared<StringWriter>();
  tolvi::Setup s = newSetup("", out, testing::testMachine(home.path()));
  int steps = 0;
  s.step = [&](int, int, const std::string&) { steps++; };
  EXPECT_EQ(installSel(s, {"word", "font", "ext"}), 1);
  EXPECT_EQ(uninstallSel(s, {}), 1);
  EXPECT_EQ(steps, 0);
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

}  // namespace
}  // namespace tolvi
