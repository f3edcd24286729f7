// The status report as a user sees it: the built program run as nobody with a
// home folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "base/build_info.h"
#include "base/test_env.h"
#include "e2e_util.h"
#include "json_schema.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;

// Parent folders are made first because an output stream creates the file but not the folders on
// its path. Binary mode writes the bytes as given.
void put(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Each test gets its own fixture object and with it a fresh home_. A test puts its files into
// home_ first and calls report() last, since report() hands over to the program's user only what
// is there at that moment.
class StatusReport : public ::testing::Test {
 protected:
  void TearDown() override {
    // The error_code form keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  e2e::Outcome report() {
    e2e::giveAway(home_);
    return e2e::runInstaller({"--status", "--lang", "uz_latn"},
                             {{"HOME", home_}, {"LANG", "C"}, {"TOLVI_WORD_PROC", "tolviNoSuchProc"}});
  }
  // The two lines that open the reports expected here. The version comes from the build, so a new
  // version needs no edit in these tests.
  std::string head() const {
    return std::string("Tolvimar — Word uchun qoʻshimcha\nOʻrnatuvchi ") + kVersion +
           " (oflayn: hamma fayllar ichida, internet kerak emas)\n";
  }
  std::string home_ = e2e::fakeHome();
};

TEST_F(StatusReport, NothingInstalled) {
  // The program also looks for Word outside the home, so on a machine that has it the last
  // expected line would be absent.
  if (fs::exists("/Applications/Microsoft Word.app")) GTEST_SKIP() << "this machine has Word";
  auto r = report();
  // The whole output is compared, so an extra or reordered line fails as well as a missing one.
  EXPECT_EQ(r.out, head() +
                       "Word qoʻshimchasi oʻrnatilmagan\n"
                       "Scheherazade New shrifti yoʻq (arabcha matn uchun oʻrnatiladi)\n"
                       "Diqqat: Microsoft Word topilmadi. Oʻrnatish davom etadi.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

TEST_F(StatusReport, AddinFontsAndWordInPlace) {
  // The spaces inside Id are deliberate: an id padded with blanks must still count as the add-in's
  // own.
  put(home_ + "/Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml",
      "<?xml version=\"1.0\"?>\n<OfficeApp xmlns=\"http://schemas.microsoft.com/office/appforoffice/1.1\">"
      "<Id> 56f2602a-80d0-4c59-a2ca-293c167b23cf </Id><Version>1.3.1.0</Version></OfficeApp>\n");
  put(home_ + "/Library/Fonts/ScheherazadeNew-Regular.ttf", "regular");
  // Lower case and .otf here, mixed case and .ttf above: the pair must still be reported as a
  // complete font.
  put(home_ + "/Library/Fonts/scheherazadenew-bold.otf", "bold");
  // An empty Info.plist will do. Word in the home's own Applications folder is enough to drop the
  // "topilmadi" warning from the report.
  put(home_ + "/Applications/Microsoft Word.app/Contents/Info.plist", "");
  auto r = report();
  EXPECT_EQ(r.out, head() +
                       "Word qoʻshimchasi oʻrnatilgan (versiya 1.3.1.0)\n"
                       "Scheherazade New shrifti bor\n");
  EXPECT_EQ(r.code, 0);
}

TEST_F(StatusReport, UnreadableAddinAndFontsFolderAreJustAbsent) {
  // Giving files to another owner with chown takes root; without it the test cannot set up its
  // case.
  if (!e2e::asRoot()) GTEST_SKIP() << "needs root to shut the program's user out";
  std::string addin = home_ + "/Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml";
  put(addin, "<OfficeApp><Id>56f2602a-80d0-4c59-a2ca-293c167b23cf</Id></OfficeApp>");
  put(home_ + "/Library/Fonts/ScheherazadeNew-Regular.ttf", "regular");
  put(home_ + "/Library/Fonts/ScheherazadeNew-Bold.ttf", "bold");
  put(home_ + "/Applications/Microsoft Word.app/Contents/Info.plist", "");
  // This must come before the chown calls below, or it would hand the two shut places back to the
  // program's user.
  e2e::giveAway(home_);
  // Root owns them and shuts nobody out.
  ASSERT_EQ(chown(addin.c_str(), 0, 0), 0);
  // With root as owner and mode 0600 the file can still be seen in its folder but not opened by
  // the program.
  ASSERT_EQ(chmod(addin.c_str(), 0600), 0);
  std::string fonts = home_ + "/Library/Fonts";
  ASSERT_EQ(chown(fonts.c_str(), 0, 0), 0);
  // Here the folder itself is shut, so the program cannot even list the fonts that are in it.
  ASSERT_EQ(chmod(fonts.c_str(), 0700), 0);
  // The program is started directly because report() would call giveAway() again and undo the
  // ownership just set.
  auto r = e2e::runInstaller({"--status", "--lang", "uz_latn"},
                             {{"HOME", home_}, {"LANG", "C"}, {"TOLVI_WORD_PROC", "tolviNoSuchProc"}});
  // Neither refusal is told: both things read as not installed, standard error stays empty and the
  // exit code is 0. The JSON report differs, calling an add-in it cannot reach "invalid".
  EXPECT_EQ(r.out, head() +
                       "Word qoʻshimchasi oʻrnatilmagan\n"
                       "Scheherazade New shrifti yoʻq (arabcha matn uchun oʻrnatiladi)\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

// --status --json, as a management tool reads it: the document alone on
// standard output, valid against the schema in docs/, and an exit code to
// branch on.
using nlohmann::json;

const std::string kAddin = "Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml";

// Both values go in as they are, without escaping, so a case can pass a malformed id or an
// oversized version.
std::string manifest(const std::string& id, const std::string& version) {
  return "<?xml version=\"1.0\"?>\n<OfficeApp xmlns=\"http://schemas.microsoft.com/office/appforoffice/1.1\">"
         "<Id>" + id + "</Id><Version>" + version + "</Version></OfficeApp>\n";
}

// Read from the source tree, so the tests check the very schema kept in docs/. A file that is
// absent or malformed makes parse() throw, which fails the test.
json schema() {
  std::ifstream f(std::string(TOLVI_SOURCE_DIR) + "/docs/status.schema.json");
  return json::parse(f);
}

// The helpers that fill the home are public because the table's lambdas reach them through a
// StatusJson&, and a test's derived class may not use protected members through a reference to its
// base.
class StatusJson : public ::testing::Test {
 public:
  // What a case of the table puts into the home.
  void at(const std::string& rel, const std::string& text = "") { put(home_ + "/" + rel, text); }
  void dir(const std::string& rel) { fs::create_directories(home_ + "/" + rel); }
  // A folder the program's user can neither list nor pass through.
  void shut(const std::string& rel) {
    // Remembered so that TearDown() can open the folder again. There is room for one path, so a
    // case may shut only one folder.
    shut_ = home_ + "/" + rel;
    // Mode 0 shuts out the owner too, so it still holds after run() has given the home to the
    // program's user.
    ASSERT_EQ(chmod(shut_.c_str(), 0), 0);
  }

 protected:
  void TearDown() override {
    std::error_code ec;
    // Opening comes before removal: without root, remove_all() could not list the shut folder and
    // would leave the home behind.
    if (!shut_.empty()) fs::permissions(shut_, fs::perms::owner_all, ec);
    // Cleared because the table test calls TearDown() between cases, and the next home has no such
    // folder.
    shut_.clear();
    fs::remove_all(home_, ec);
  }
  e2e::Outcome run(std::vector<std::string> args = {"--status", "--json"},
                   std::map<std::string, std::string> extra = {}) {
    e2e::giveAway(home_);
    std::map<std::string, std::string> env = {{"HOME", home_}, {"LANG", "C"},
                                              {"TOLVI_WORD_PROC", "tolviNoSuchProc"}};
    // Assignment, not insertion, so a test's value replaces a default of the same name, as
    // WordRunning does with TOLVI_WORD_PROC.
    for (auto& [k, v] : extra) env[k] = v;
    return e2e::runInstaller(args, env);
  }
  // The whole output as one JSON value: anything before or after it fails.
  static json parsed(const e2e::Outcome& r) {
    // parse() would accept an ending without the newline, so the exact ending is checked apart.
    EXPECT_TRUE(r.out.ends_with("}\n")) << r.out;
    EXPECT_EQ(r.err, "");
    // With exceptions off, bad JSON comes back as a discarded value. Callers must test
    // is_discarded() before reading members.
    return json::parse(r.out, nullptr, false);
  }
  std::string home_ = e2e::fakeHome();
  std::string shut_;
};

TEST_F(StatusJson, HomesAndTheirExitCodes) {
  const bool systemWord = fs::exists("/Applications/Microsoft Word.app");
  struct Case {
    const char* what;
    std::function<void(StatusJson&)> make;
    // The code follows the add-in alone: 0 for installed, 5 for outdated, 4 for missing or
    // invalid. A partial font or a missing browser extension leaves it at 0.
    int code;
    std::map<std::string, std::string> states;  // word, font, chrome, edge, firefox
    // A json value rather than a string, so that null can stand for an add-in that is missing or
    // invalid.
    json addinVersion;
    // The newest backup folder, even an empty one. Four empty folders in the second case give the
    // name ending in -10 here and an empty list in backups.
    std::string backup;                // below .Trash; empty for none
    std::vector<std::string> backups;  // below .Trash, those that hold something
  };
  auto word = [](StatusJson& t) { t.at("Applications/Microsoft Word.app/Contents/Info.plist"); };
  auto fonts = [](StatusJson& t) {
    t.at("Library/Fonts/ScheherazadeNew-Regular.ttf", "regular");
    t.at("Library/Fonts/ScheherazadeNew-Bold.ttf", "bold");
  };
  const std::vector<Case> cases = {
      {"empty home", [](StatusJson&) {}, 4,
       {{"word", "missing"}, {"font", "missing"}, {"chrome", "missing"}, {"edge", "missing"},
        {"firefox", "missing"}},
       nullptr, "", {}},
      {"installed, with backups of several runs",
       [&](StatusJson& t) {
         word(t);
         fonts(t);
         t.at(kAddin, manifest(e2e::kId, "1.3.1.0"));
         // One folder serves two browsers: this manifest alone turns both chrome and edge to
         // installed.
         t.at("Library/Application Support/TolviUz/browser-extension/manifest.json",
              R"({"manifest_version":3,"version":"0.1.0"})");
         // The tenth run of a stamp is newer than its second.
         for (const char* b : {"20261201-101010", "20261201-101010-2", "20261201-101010-10",
                               "20261130-235959-3"})
           t.dir(std::string(".Trash/Tolvimar-backup-") + b);
       },
       0,
       {{"word", "installed"}, {"font", "installed"}, {"chrome", "installed"}, {"edge", "installed"},
        {"firefox", "missing"}},
       "1.3.1.0", "Tolvimar-backup-20261201-101010-10", {}},
      // A restore that left something in the backup it put back, and made
      // one of its own: both named, newest first, the empty one not.
      {"backups that still hold something",
       [&](StatusJson& t) {
         word(t);
         fonts(t);
         t.at(kAddin, manifest(e2e::kId, "1.3.1.0"));
         t.at(".Trash/Tolvimar-backup-20261201-101010/Library/Caches/x", "left");
         // The record file by itself is enough for a backup to count as holding something.
         t.at(".Trash/Tolvimar-backup-20261201-101010-2/restored.txt", "from Tolvimar-backup-20261201-101010\n");
         // The newest backup, but with only an empty folder inside: it is named in "backup" and
         // left out of "backups".
         t.dir(".Trash/Tolvimar-backup-20261202-000000/Library");
       },
       0,
       {{"word", "installed"}, {"font", "installed"}, {"chrome", "missing"}, {"edge", "missing"},
        {"firefox", "missing"}},
       "1.3.1.0", "Tolvimar-backup-20261202-000000",
       {"Tolvimar-backup-20261201-101010-2", "Tolvimar-backup-20261201-101010"}},
      {"an add-in older than the carried one",
       [&](StatusJson& t) {
         word(t);
         fonts(t);
         t.at(kAddin, manifest(e2e::kId, "1.2.0.9"));
       },
       5,
       {{"word", "outdated"}, {"font", "installed"}, {"chrome", "missing"}, {"edge", "missing"},
        {"firefox", "missing"}},
       "1.2.0.9", "", {}},
      // A newer add-in than the carried one is no reason to install.
      {"partly installed: one font, a Firefox folder without its manifest",
       [&](StatusJson& t) {
         word(t);
         t.at("Library/Fonts/ScheherazadeNew-Bold.ttf", "bold");
         // Parts compare as numbers: 10 is above 3, so this is newer. Compared as text, "1.10"
         // would sort before "1.3" and give outdated with code 5.
         t.at(kAddin, manifest(e2e::kId, "1.10.0.0"));
         t.dir("Library/Application Support/TolviUz/browser-extension-firefox/icons");
       },
       0,
       {{"word", "installed"}, {"font", "partial"}, {"chrome", "missing"}, {"edge", "missing"},
        {"firefox", "partial"}},
       "1.10.0.0", "", {}},
      {"an add-in whose Version has a part above 2^64-1",
       [&](StatusJson& t) {
         word(t);
         fonts(t);
         t.at(kAddin, manifest(e2e::kId, "1.18446744073709551616"));
       },
       0,
       {{"word", "installed"}, {"font", "installed"}, {"chrome", "missing"}, {"edge", "missing"},
        {"firefox", "missing"}},
       "1.18446744073709551616", "", {}},
      {"an add-in file in a folder shut to the user",
       [&](StatusJson& t) {
         word(t);
         fonts(t);
         t.at(kAddin, manifest(e2e::kId, "1.3.1.0"));
         // Shut only after the file is in place. The program cannot tell what is inside, and the
         // expected state is invalid, not missing.
         t.shut(fs::path(kAddin).parent_path());
       },
       4,
       {{"word", "invalid"}, {"font", "installed"}, {"chrome", "missing"}, {"edge", "missing"},
        {"firefox", "missing"}},
       nullptr, "", {}},
      {"an add-in file that is no acceptable manifest",
       [&](StatusJson& t) {
         word(t);
         fonts(t);
         // Braces around the right id spoil the manifest, and its readable version is then
         // reported as null.
         t.at(kAddin, manifest("{" + e2e::kId + "}", "1.3.1.0"));
       },
       4,
       {{"word", "invalid"}, {"font", "installed"}, {"chrome", "missing"}, {"edge", "missing"},
        {"firefox", "missing"}},
       nullptr, "", {}},
  };
  testing::SchemaCheck check(schema());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the home of the case before, or the unused one the fixture began with. The last
    // case's home is left to the framework's own call.
    TearDown();
    home_ = e2e::fakeHome();
    c.make(*this);
    e2e::Outcome r = run();
    EXPECT_EQ(r.code, c.code);
    json doc = parsed(r);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(check.errors(doc), std::vector<std::string>{}) << r.out;
    // Looking up an absent member of this non-const document yields null, so a component left out
    // fails the comparison.
    for (const auto& [id, state] : c.states) EXPECT_EQ(doc["components"][id]["state"], state) << id;
    const json& w = doc["components"]["word"];
    EXPECT_EQ(w["version"], c.addinVersion);
    EXPECT_EQ(w["available"], "1.3.1.0");
    EXPECT_EQ(w["path"], home_ + "/" + kAddin);
    // Only the empty home is without a Word of its own; there the answer depends on the machine.
    EXPECT_EQ(doc["word"]["installed"], systemWord || std::string(c.what) != "empty home");
    EXPECT_EQ(doc["word"]["running"], false);
    EXPECT_EQ(doc["backup"], c.backup.empty() ? json(nullptr) : json(home_ + "/.Trash/" + c.backup));
    json backups = json::array();
    for (const auto& b : c.backups) backups.push_back(home_ + "/.Trash/" + b);
    EXPECT_EQ(doc["backups"], backups);
    EXPECT_EQ(doc["installer"]["version"], kVersion);
    EXPECT_EQ(doc["installer"]["payload"], true);
    EXPECT_EQ(doc["update"], json::parse(R"({"checked":false,"reason":"payload","newer":null})"));
  }
}

TEST_F(StatusJson, TheSchemaCheckerCatchesFaults) {
  // The schema test above is only worth as much as the checker.
  e2e::Outcome r = run();
  json doc = parsed(r);
  ASSERT_FALSE(doc.is_discarded()) << r.out;
  testing::SchemaCheck check(schema());
  // The untouched document must pass first, or an error already in it would make each fault below
  // look caught.
  ASSERT_EQ(check.errors(doc), std::vector<std::string>{});
  // In the list of backups the first entry is a good path and only the second is wrong, so a
  // checker that stops at the first element is found out.
  const std::vector<std::pair<std::string, std::function<void(json&)>>> faults = {
      {"unknown state", [](json& d) { d["components"]["font"]["state"] = "gone"; }},
      {"component left out", [](json& d) { d["components"].erase("edge"); }},
      {"extra member", [](json& d) { d["word"]["open"] = true; }},
      {"wrong type", [](json& d) { d["backup"] = 7; }},
      {"a backup that is no path", [](json& d) { d["backups"] = json::array({"/h/.Trash/x", 7}); }},
      {"the backups left out", [](json& d) { d.erase("backups"); }},
      {"other schema version", [](json& d) { d["schema"] = 2; }},
  };
  for (const auto& [what, spoil] : faults) {
    // A fresh copy for each fault, so that one cannot hide behind another.
    json bad = doc;
    spoil(bad);
    EXPECT_FALSE(check.errors(bad).empty()) << what;
  }
}

TEST_F(StatusJson, NothingButTheDocumentWhateverTheEnvironment) {
  at(kAddin, manifest(e2e::kId, "1.3.1.0"));
  e2e::Outcome base = run();
  // Code 0 with neither Word nor fonts in the home: the add-in file alone settles it.
  ASSERT_EQ(base.code, 0) << base.out;
  json want = parsed(base);
  ASSERT_FALSE(want.is_discarded()) << base.out;
  // Each run uses the same home as the base run, so the documents must be equal in full, paths
  // included.
  const std::vector<std::pair<std::vector<std::string>, std::map<std::string, std::string>>> cases = {
      {{"--json", "--status", "--lang", "uz_new"}, {}},
      {{"-status", "-json=true", "--gui"}, {{"TOLVI_AUTORUN", "install"}, {"TOLVI_DEBUG", "1"}}},
      {{"--status", "--json"}, {{"TOLVI_LANG", "klingon"}, {"LANG", "uz_Latn_UZ.UTF-8"}}},
      // A site that never answers changes nothing: the site is never asked.
      {{"--status", "--json"}, {{"TOLVI_SITE", "http://127.0.0.1:1"}}},
  };
  for (const auto& [args, env] : cases) {
    e2e::Outcome r = run(args, env);
    EXPECT_EQ(r.code, 0) << ::testing::PrintToString(args);
    EXPECT_EQ(parsed(r), want) << r.out;
  }
  // A home whose name is no UTF-8 still gives a document that parses.
  std::string odd = home_ + "/h\xff";
  // Made inside home_, so it is handed over and removed along with it. A raw 0xff byte in a JSON
  // string would make the parse fail.
  fs::create_directories(odd);
  e2e::giveAway(home_);
  e2e::Outcome r = e2e::runInstaller({"--status", "--json"}, {{"HOME", odd}, {"LANG", "C"},
                                                               {"TOLVI_WORD_PROC", "tolviNoSuchProc"}});
  // The add-in put above lies in the outer home; this inner one is empty, hence missing and 4.
  EXPECT_EQ(r.code, 4);
  json doc = parsed(r);
  ASSERT_FALSE(doc.is_discarded()) << r.out;
  EXPECT_EQ(doc["components"]["word"]["state"], "missing");
}

TEST_F(StatusJson, WordRunning) {
  testing::TempDir bin;
  const std::string name = e2e::fakeWordName("sj");
  testing::FakeProcess word(bin.path(), name);
  // Without this check, a process that failed to start would look like a fault of the report.
  ASSERT_TRUE(word.started());
  e2e::Outcome r = run({"--status", "--json"}, {{"TOLVI_WORD_PROC", name}});
  json doc = parsed(r);
  ASSERT_FALSE(doc.is_discarded()) << r.out;
  EXPECT_EQ(doc["word"]["running"], true);
  // The home is empty, so the code is that of a missing add-in; a running Word does not change it.
  EXPECT_EQ(r.code, 4);
}

}  // namespace
}  // namespace tolvi
