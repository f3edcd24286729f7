#include "install/install.h"

#include <gtest/gtest.h>

#include "base/seam.h"
#include "base/test_env.h"
#include "lang/messages.h"
#include "sys_darwin/word.h"

namespace tolvi {
namespace {

using testing::AsUser;
using testing::ScopedEnv;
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
  ScopedOverride running(checkWordRunning, [] { return false; });
  for (const auto& c : cases) {
    TempDir home;
    ScopedEnv env("HOME", home.path());
    std::vector<StepCall> got;
    auto out = std::make_shared<StringWriter>();
    tolvi::Setup s = newSetup("", out);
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

TEST(InstallSel, SuperuserReportsNoStep) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDir home;
  ScopedEnv env("HOME", home.path());
  auto out = std::make_shared<StringWriter>();
  tolvi::Setup s = newSetup("", out);
  int steps = 0;
  s.step = [&](int, int, const std::string&) { steps++; };
  EXPECT_EQ(installSel(s, {"word", "font", "ext"}), 1);
  EXPECT_EQ(uninstallSel(s, {}), 1);
  EXPECT_EQ(steps, 0);
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

}  // namespace
}  // namespace tolvi
