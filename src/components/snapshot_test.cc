#include "components/snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/seam.h"
#include "base/test_env.h"
#include "sys_darwin/word.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;

class SnapshotTest : public ::testing::Test {
 protected:
  void put(const fs::path& rel, const std::string& data) {
    fs::create_directories((home_ / rel).parent_path());
    std::ofstream(home_ / rel) << data;
  }
  testing::TempDir tmp_;
  fs::path home_ = tmp_.path();
  testing::ScopedEnv env_{"HOME", tmp_.path()};
  ScopedOverride<decltype(checkWordRunning)> running_{checkWordRunning, [] { return true; }};
};

TEST_F(SnapshotTest, RowsFromDisk) {
  // Chrome in the user's Applications, Chrome/Edge package unpacked.
  fs::create_directories(home_ / "Applications/Google Chrome.app");
  fs::create_directories(home_ / "Applications/Firefox.app");
  put("Library/Application Support/TolviUz/browser-extension/manifest.json",
      R"({"manifest_version":3,"version":"0.1.0"})");
  tolvi::Setup s = newSetup("", nullptr);
  nlohmann::json j = snapshotNow(s);
  EXPECT_EQ(j, nlohmann::json::parse(R"({"comps":[
    {"id":"word","found":false,"installed":false,"pick":true},
    {"id":"font","found":true,"installed":false,"pick":true},
    {"id":"chrome","found":true,"installed":true,"version":"0.1.0","pick":false},
    {"id":"edge","found":false,"installed":true,"version":"0.1.0","pick":false},
    {"id":"firefox","found":true,"installed":false,"pick":true}
  ],"wordRunning":true})"));
}

TEST_F(SnapshotTest, LatestManifestIsTheCarriedVersion) {
  tolvi::Setup s = newSetup("", nullptr);
  s.site = "http://127.0.0.1:1";  // never asked while the payload is there
  EXPECT_EQ(latestManifest(s), "1.3.1.0");
  s.payload = FileTree::fromMap({{"manifest.xml", "<OfficeApp><Id>x</Id></OfficeApp>"}});
  EXPECT_EQ(latestManifest(s), "");
  s.payload = nullptr;
  EXPECT_EQ(latestManifest(s), "");  // the site does not answer
}

}  // namespace
}  // namespace tolvi
