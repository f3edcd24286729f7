#include "components/browsers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/test_env.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

class Browsers : public ::testing::Test {
 protected:
  TempDir home_;
  Machine m_ = testing::testMachine(home_.path());
  // What would be handed to /usr/bin/open instead of starting it.
  std::vector<std::vector<std::string>> calls_;
  void SetUp() override {
    m_.open = [this](const std::vector<std::string>& args) { calls_.push_back(args); };
  }
};

TEST_F(Browsers, AppInTheMachinesApplicationsFirst) {
  const Browser* edge = browserByID("edge");
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(browserApp(*edge, m_), "");
  EXPECT_FALSE(browserFound(*edge, m_));
  fs::create_directories(home_ / "Applications/Microsoft Edge.app");
  EXPECT_EQ(browserApp(*edge, m_), home_ / "Applications/Microsoft Edge.app");
  EXPECT_TRUE(browserFound(*edge, m_));
  fs::create_directories(m_.applications + "/Microsoft Edge.app");
  EXPECT_EQ(browserApp(*edge, m_), m_.applications + "/Microsoft Edge.app");
  m_.applications = "";  // a machine without one
  EXPECT_EQ(browserApp(*edge, m_), home_ / "Applications/Microsoft Edge.app");
}

TEST_F(Browsers, OpenExtPageOnlyForAnInstalledBrowserOfTheTable) {
  fs::create_directories(home_ / "Applications/Firefox.app");
  const struct {
    const char* id;
    std::vector<std::vector<std::string>> calls;
  } cases[] = {
      {"opera", {}},
      {"", {}},
      {"Firefox", {}},
      {"chrome", {}},  // not installed
      {"firefox",
       {{"-a", home_ / "Applications/Firefox.app", "about:debugging#/runtime/this-firefox"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    calls_.clear();
    openExtPage(m_, c.id);
    EXPECT_EQ(calls_, c.calls);
  }
}

}  // namespace
}  // namespace tolvi
