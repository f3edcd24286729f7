// Links on the way to what the installer looks at, takes away or writes,
// left there by the user or another tool, with the program run as a user
// runs it: nothing outside the home moves, vanishes or appears, nothing
// behind a link is reported as installed, and a line names the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/test_env.h"
#include "e2e_util.h"
#include "payload_offline/tree.h"

namespace tolvi::e2e {
namespace {

namespace fs = std::filesystem;

using testing::slurp;

void spit(const fs::path& p, const std::string& data) { testing::put(p, data); }

// Every entry below dir: a file with its bytes, a link with where it leads, a
// folder as itself; so that anything moved, removed, added or written shows.
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = fs::relative(e.path(), dir);
    if (e.is_symlink()) out[rel] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory()) out[rel] = "/";
    else out[rel] = slurp(e.path());
  }
  return out;
}

const std::string kWef = "Library/Containers/com.microsoft.Word/Data/Documents/wef";
const std::string kExtBase = "Library/Application Support/TolviUz";

// An installed add-in, both extensions and both fonts, as they lie in a home
// folder; placed outside the home, where the links lead.
std::map<std::string, std::string> installedLayout() {
  auto carried = [](const std::string& name) { return std::string(*payload()->read(name)); };
  return {
      {kWef + "/TolviUz.xml", carried("manifest.xml")},
      {kExtBase + "/browser-extension/manifest.json", R"({"manifest_version":3,"version":"7.0"})"},
      {kExtBase + "/browser-extension-firefox/manifest.json", R"({"manifest_version":3,"version":"7.0"})"},
      {"Library/Fonts/ScheherazadeNew-Regular.ttf", carried("fonts/ScheherazadeNew-Regular.ttf")},
      {"Library/Fonts/ScheherazadeNew-Bold.ttf", carried("fonts/ScheherazadeNew-Bold.ttf")},
  };
}

// The line that names a link left alone, from the home.
std::string kept(const std::string& rel) { return "bu yerda simvolik havola bor, unga tegilmadi: ~/" + rel; }

class Links : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
    fs::remove_all(outside_, ec);
  }
  // A fresh home with a link at rel to the same place outside, where
  // everything is installed; the Trash a file when it is to be unusable.
  void prepare(const std::string& rel, bool trashUsable) {
    std::error_code ec;
    fs::remove_all(home_, ec);
    fs::remove_all(outside_, ec);
    home_ = fakeHome();
    outside_ = fakeHome();
    for (const auto& [path, data] : installedLayout()) spit(outside_ / path, data);
    fs::create_directories((home_ / rel).parent_path());
    fs::create_symlink(outside_ / rel, home_ / rel);
    if (!trashUsable) spit(home_ / ".Trash", "a file where the Trash should be");
    // The installer's user could change all of it: only its own rules stop it.
    giveAway(home_);
    giveAway(outside_);
  }
  Outcome run(std::vector<std::string> args) {
    args.insert(args.end(), {"--lang", "uz_latn"});
    return runInstaller(args, {{"HOME", home_.string()}, {"LANG", "C"},
                               {"TOLVI_WORD_PROC", "tolvi-no-such-word"}});
  }

  fs::path home_ = fakeHome(), outside_ = fakeHome();
};

TEST_F(Links, NothingBehindALinkIsTouchedOrReported) {
  if (fs::exists("/Applications/Microsoft Word.app")) GTEST_SKIP() << "this machine has Word";
  const std::string kDocs = "Library/Containers/com.microsoft.Word/Data/Documents";
  auto uninstErr = [](const std::string& rel) { return "Xato: qoʻshimcha olib tashlanmadi: " + kept(rel); };
  auto writeErr = [](const std::string& rel) { return "Xato: qoʻshimcha yozilmadi: " + kept(rel); };
  auto extErr = [](const std::string& label, const std::string& rel) {
    return "! " + label + " kengaytmasi tayyorlanmadi: " + kept(rel);
  };
  auto fontErr = [](const std::string& file, const std::string& rel) {
    return "! " + file + " oʻrnatilmadi: " + kept(rel);
  };
  const struct {
    const char* what;
    std::string link;                    // below home
    std::vector<std::string> uninstall;  // what --uninstall prints, all of it
    int uninstallCode;
    std::vector<std::string> install;  // lines --install prints among others
    int installCode;
    bool addinLink, fontLink;  // --status names the link under the add-in, the font
  } cases[] = {
      {"the add-in folder", kWef, {uninstErr(kWef)}, 1, {writeErr(kWef)}, 1, true, false},
      {"a folder above the add-in's", kDocs, {uninstErr(kDocs)}, 1, {writeErr(kDocs)}, 1, true, false},
      {"the extensions' folder",
       kExtBase,
       {uninstErr(kExtBase)},
       1,
       {extErr("Chrome / Edge", kExtBase), extErr("Firefox", kExtBase)},
       2,
       false,
       false},
      {"a folder above the extensions'",
       "Library/Application Support",
       {uninstErr("Library/Application Support")},
       1,
       {extErr("Chrome / Edge", "Library/Application Support"), extErr("Firefox", "Library/Application Support")},
       2,
       false,
       false},
      {"the fonts folder",
       "Library/Fonts",
       {"Qoʻshimcha oʻrnatilmagan."},
       0,
       {fontErr("ScheherazadeNew-Regular.ttf", "Library/Fonts"), fontErr("ScheherazadeNew-Bold.ttf", "Library/Fonts")},
       2,
       false,
       true},
      {"Library, above all of them", "Library", {uninstErr("Library")}, 1, {writeErr("Library")}, 1, true, true},
  };
  const std::string notInstalled = "Word qoʻshimchasi oʻrnatilmagan";
  const std::string noFont = "Scheherazade New shrifti yoʻq (arabcha matn uchun oʻrnatiladi)";
  for (const auto& c : cases) {
    for (bool usable : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (usable ? "" : ", the Trash unusable"));
      // Each command on a home of its own, and each leaves the home's link and
      // everything outside exactly as it was.
      auto unchanged = [&](const char* command) {
        SCOPED_TRACE(command);
        EXPECT_EQ(fs::read_symlink(home_ / c.link), outside_ / c.link);
        std::map<std::string, std::string> want;
        for (const auto& [path, data] : installedLayout()) {
          want[path] = data;
          for (fs::path p = fs::path(path).parent_path(); !p.empty(); p = p.parent_path()) want[p.string()] = "/";
        }
        EXPECT_EQ(tree(outside_), want);
        if (!usable) {
          EXPECT_EQ(slurp(home_ / ".Trash"), "a file where the Trash should be");
        }
      };

      prepare(c.link, usable);
      Outcome gone = run({"--uninstall"});
      EXPECT_EQ(gone.code, c.uninstallCode);
      EXPECT_EQ(lines(gone.out), c.uninstall);
      unchanged("--uninstall");

      prepare(c.link, usable);
      Outcome in = run({"--install", "--components", "word,font,chrome,firefox"});
      EXPECT_EQ(in.code, c.installCode) << in.out;
      for (const auto& want : c.install) {
        auto got = lines(in.out);
        EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << want << "\nin:\n" << in.out;
      }
      unchanged("--install");

      prepare(c.link, usable);
      Outcome st = run({"--status"});
      EXPECT_EQ(st.code, 0);
      std::vector<std::string> want = {notInstalled};
      if (c.addinLink) want.push_back(kept(c.link));
      want.push_back(noFont);
      if (c.fontLink) want.push_back(kept(c.link));
      want.push_back("Diqqat: Microsoft Word topilmadi. Oʻrnatish davom etadi.");
      auto got = lines(st.out);
      ASSERT_GE(got.size(), 2u) << st.out;
      got.erase(got.begin(), got.begin() + 2);  // the title and the installer's version
      EXPECT_EQ(got, want);
      Outcome json = run({"--status", "--json"});
      EXPECT_EQ(json.code, 4) << json.out;
      auto doc = nlohmann::json::parse(json.out, nullptr, false);
      ASSERT_TRUE(doc.is_object()) << json.out;
      for (const char* id : {"word", "font", "chrome", "edge", "firefox"})
        EXPECT_EQ(doc["components"][id]["state"], "missing") << id;
      unchanged("--status");
    }
  }
}

// A Trash that is a link: the installed add-in and extension stay where they
// are, nothing goes where the link leads, and the line names it.
TEST_F(Links, ALinkedTrashTakesNothing) {
  prepare(".Trash", true);
  const auto layout = installedLayout();
  for (const auto& [path, data] : layout)
    if (!path.starts_with("Library/Fonts")) spit(home_ / path, data);
  giveAway(home_);
  const auto before = tree(outside_);
  Outcome r = run({"--uninstall"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(lines(r.out), std::vector<std::string>{"Xato: qoʻshimcha olib tashlanmadi: " + kept(".Trash")});
  EXPECT_EQ(tree(outside_), before);
  for (const auto& [path, data] : layout)
    if (!path.starts_with("Library/Fonts")) {
      EXPECT_EQ(slurp(home_ / path), data) << path;
    }
}

}  // namespace
}  // namespace tolvi::e2e
