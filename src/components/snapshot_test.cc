#include "components/snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "base/test_env.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;

// The Version element of the add-in manifest the build carries, from its source.
std::string carriedManifestVersion() {
  std::ifstream in(std::string(TOLVI_SOURCE_DIR) + "/payload/manifest.xml");
  std::string xml((std::istreambuf_iterator<char>(in)), {});
  size_t from = xml.find("<Version>"), to = xml.find("</Version>");
  if (from == std::string::npos || to == std::string::npos) return "<no Version in manifest.xml>";
  from += std::string_view("<Version>").size();
  return xml.substr(from, to - from);
}

// A home and machine-wide fonts and Applications folders of their own, and
// Word running.
class SnapshotTest : public ::testing::Test {
 protected:
  void put(const fs::path& path, const std::string& data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << data;
  }
  testing::TempDir tmp_, machine_;
  fs::path home_ = tmp_.path();
  Machine m_ = [this] {
    Machine fake = testing::testMachine(tmp_.path());
    fake.systemFonts = machine_ / "Fonts";
    fake.applications = machine_ / "Applications";
    fake.wordRunning = [] { return true; };
    return fake;
  }();
};

TEST_F(SnapshotTest, RowsFromDisk) {
  // Chrome and Firefox in the user's Applications, the Chrome/Edge package
  // unpacked, one font in each fonts folder.
  fs::create_directories(home_ / "Applications/Google Chrome.app");
  fs::create_directories(home_ / "Applications/Firefox.app");
  put(home_ / "Library/Application Support/TolviUz/browser-extension/manifest.json",
      R"({"manifest_version":3,"version":"0.1.0"})");
  put(home_ / "Library/Fonts/ScheherazadeNew-Regular.ttf", "");
  put(machine_ / "Fonts/ScheherazadeNew-Bold.ttf", "");
  tolvi::Setup s = newSetup("", nullptr, m_);
  // Word and Edge, each there or not in the machine's Applications.
  for (bool word : {false, true}) {
    for (bool edge : {false, true}) {
      SCOPED_TRACE(std::string("word ") + (word ? "there" : "absent") + ", edge " + (edge ? "there" : "absent"));
      fs::remove_all(machine_ / "Applications");
      if (word) fs::create_directories(machine_ / "Applications/Microsoft Word.app");
      if (edge) fs::create_directories(machine_ / "Applications/Microsoft Edge.app");
      nlohmann::json j = snapshotNow(s);
      EXPECT_EQ(j, nlohmann::json::parse(R"({"comps":[
        {"id":"word","found":)" + std::string(word ? "true" : "false") + R"(,"installed":false,"pick":true},
        {"id":"font","found":true,"installed":true,"pick":false},
        {"id":"chrome","found":true,"installed":true,"version":"0.1.0","pick":false},
        {"id":"edge","found":)" + std::string(edge ? "true" : "false") + R"(,"installed":true,"version":"0.1.0","pick":false},
        {"id":"firefox","found":true,"installed":false,"pick":true}
      ],"wordRunning":true})"));
    }
  }

  // Without the machine-wide one the font is not whole.
  fs::remove(machine_ / "Fonts/ScheherazadeNew-Bold.ttf");
  EXPECT_EQ(nlohmann::json(snapshotNow(s))["comps"][1], nlohmann::json::parse(
      R"({"id":"font","found":true,"installed":false,"pick":true})"));
}

TEST_F(SnapshotTest, LatestManifestIsTheCarriedVersion) {
  tolvi::Setup s = newSetup("", nullptr, m_);
  s.site = "http://127.0.0.1:1";  // never asked while the payload is there
  EXPECT_EQ(latestManifest(s), carriedManifestVersion());
  s.payload = FileTree::fromMap({{"manifest.xml", "<OfficeApp><Id>x</Id></OfficeApp>"}});
  EXPECT_EQ(latestManifest(s), "");
  s.payload = nullptr;
  EXPECT_EQ(latestManifest(s), "");  // the site does not answer
}

}  // namespace
}  // namespace tolvi
