#include "sys_darwin/opener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/seam.h"
#include "base/test_env.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

class Opener : public ::testing::Test {
 protected:
  TempDir home_;
  ScopedEnv env_{"HOME", home_.path()};
  // What would be handed to /usr/bin/open instead of starting it.
  std::vector<std::vector<std::string>> calls_;
  ScopedOverride<decltype(startOpener)> spy_{
      startOpener, [this](const std::vector<std::string>& args) { calls_.push_back(args); }};
};

TEST_F(Opener, BrowserAppInTheUsersApplications) {
  const Browser* edge = browserByID("edge");
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(browserApp(*edge), "");
  EXPECT_FALSE(browserFound(*edge));
  fs::create_directories(home_ / "Applications/Microsoft Edge.app");
  EXPECT_EQ(browserApp(*edge), home_ / "Applications/Microsoft Edge.app");
  EXPECT_TRUE(browserFound(*edge));
}

TEST_F(Opener, OpenExtPageOnlyForAnInstalledBrowserOfTheTable) {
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
    openExtPage(c.id);
    EXPECT_EQ(calls_, c.calls);
  }
}

}  // namespace
}  // namespace tolvi
