/*
 * Tests the two halves of the status report separately. The Status tests put files into temporary
 * folders through FakeMachine and check what status() finds there. The StatusLines tests fill
 * StatusInfo by hand and compare the finished text, with the language fixed by the fixture, so
 * they depend on neither disk nor processes.
 */
#include "core/status.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "base/build_info.h"
#include "base/test_env.h"
#include "lang/messages.h"
#include "sys/fonts.h"
#include "sys/word.h"

namespace tolvi {
namespace {

using testing::FakeProcess;
using testing::put;
using testing::TempDir;

// version is a whole element, tags included, or empty to leave it out.
std::string manifest(const std::string& id, const std::string& version) {
  return "<OfficeApp xmlns=\"http://schemas.microsoft.com/office/appforoffice/1.1\"><Id>" + id + "</Id>" +
         version + "</OfficeApp>";
}

// A home with nothing installed, a machine-wide fonts folder of its own, and a
// Word process name that nothing runs under.
struct FakeMachine {
  // Members are initialized in the order of declaration, and machine reads home, system and
  // wordName, so it has to stay last.
  TempDir home, system;
  // The process id keeps test programs that run at the same time from seeing each other's fake
  // Word.
  std::string wordName = "tolviS" + std::to_string(getpid());
  Machine machine = [this] {
    Machine fake = testing::testMachine(home.path());
    fake.systemFonts = system / "Fonts";
    // Captures a copy of the name, not this, so the probe stays valid wherever the Machine is
    // copied.
    fake.wordRunning = [name = wordName] { return processRunning(name); };
    return fake;
  }();
};

TEST(Status, NothingInstalled) {
  FakeMachine m;
  StatusInfo info = status(m.machine);
  EXPECT_FALSE(info.installed);
  EXPECT_EQ(info.version, "");
  EXPECT_EQ(info.path, m.home / "Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml");
  EXPECT_FALSE(info.fontOK);
  EXPECT_FALSE(info.wordFound);
  EXPECT_FALSE(info.wordRunning);
}

TEST(Status, EverythingInPlaceAndWordRunning) {
  FakeMachine m;
  // The Id mixes upper and lower case on purpose: such a manifest must still count as installed.
  put(addinPath(m.home.path()), manifest("56F2602A-80d0-4c59-a2ca-293c167b23cf", "<Version>1.3.1.0</Version>"));
  put(m.home / "Library/Fonts/ScheherazadeNew-Regular.ttf");
  // The bold font differs from the regular one in folder, letter case and extension, and must be
  // found all the same.
  put(m.system / "Fonts/scheherazadenew-bold.otf");
  put(m.home / "Applications/Microsoft Word.app/Contents/Info.plist");
  FakeProcess word(m.home.path(), m.wordName);
  // Without a running process the wordRunning check below would fail for the wrong reason.
  ASSERT_TRUE(word.started());
  StatusInfo info = status(m.machine);
  EXPECT_TRUE(info.installed);
  EXPECT_EQ(info.version, "1.3.1.0");
  EXPECT_TRUE(info.fontOK);
  EXPECT_TRUE(info.wordFound);
  EXPECT_TRUE(info.wordRunning);
}

TEST(Status, AddinFileAndFontCases) {
  struct Case {
    const char* name;
    // Kept apart from addinIsFolder: in the folder row there is no text to write, since the path
    // itself becomes a directory.
    std::optional<std::string> addin;  // the add-in file's text; none: no file
    bool addinIsFolder;
    bool bothFonts;
    bool installed;
    std::string version;
    bool fontOK;
  } cases[] = {
      {"valid, no Version", manifest("56f2602a-80d0-4c59-a2ca-293c167b23cf", ""), false, true, true, "", true},
      {"invalid Id", manifest("{56f2602a-80d0-4c59-a2ca-293c167b23cf}", "<Version>1</Version>"), false, true,
       false, "", true},
      {"not XML", "garbage", false, true, false, "", true},
      {"a folder in its place", std::nullopt, true, true, false, "", true},
      {"one font missing", manifest("56f2602a-80d0-4c59-a2ca-293c167b23cf", "<Version>2</Version>"), false,
       false, true, "2", false},
  };
  for (const auto& c : cases) {
    // A new machine for each row, so no file of an earlier row can influence a later one.
    FakeMachine m;
    if (c.addin) put(addinPath(m.home.path()), *c.addin);
    // Something exists at the path but cannot be read as a file, which must be reported as not
    // installed.
    if (c.addinIsFolder) std::filesystem::create_directories(addinPath(m.home.path()));
    put(m.home / "Library/Fonts/ScheherazadeNew-Regular.ttf");
    if (c.bothFonts) put(m.home / "Library/Fonts/ScheherazadeNew-Bold.ttf");
    StatusInfo info = status(m.machine);
    EXPECT_EQ(info.installed, c.installed) << c.name;
    EXPECT_EQ(info.version, c.version) << c.name;
    EXPECT_EQ(info.fontOK, c.fontOK) << c.name;
  }
}

// Replaces the probe with one that says yes although no process was started, which proves that
// status() relies on the machine's function and not on a process search of its own.
TEST(Status, AsksTheMachinesProbe) {
  FakeMachine m;
  m.machine.wordRunning = [] { return true; };
  EXPECT_TRUE(status(m.machine).wordRunning);
}

// The language is global state. The fixture switches it to the one the expected texts are written
// in and puts the earlier one back, so other tests are not affected.
class StatusLines : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = scriptCode();
    setLang("uz_latn");
  }
  // GoogleTest also calls this after a failed assertion in the test body, so the language is
  // restored then too.
  void TearDown() override { setLang(saved_); }
  std::string saved_;
};

TEST_F(StatusLines, OneLinePerFact) {
  // The qualified name is needed: inside a fixture a plain Setup finds a private member of
  // testing::Test, declared there to catch misspellings of SetUp.
  tolvi::Setup s;
  s.site = "https://tolvimar.uz";
  s.machine.home = "/Users/ali";
  // Paths below the home folder are shown with "~", so /Users/ali/Library appears as ~/Library in
  // the link lines.
  s.machine.shownRoots = {{s.machine.home, "~"}};
  // The content does not matter here; a payload that is not null selects the offline wording.
  s.payload = FileTree::fromMap({{"manifest.xml", ""}});
  const std::string head[] = {"Tolvimar — Word uchun qoʻshimcha",
                              std::string("Oʻrnatuvchi ") + kVersion +
                                  " (oflayn: hamma fayllar ichida, internet kerak emas)"};
  const std::string inst = "Word qoʻshimchasi oʻrnatilgan (versiya 1.3.1.0)";
  const std::string notInst = "Word qoʻshimchasi oʻrnatilmagan";
  const std::string fontOK = "Scheherazade New shrifti bor";
  const std::string fontNo = "Scheherazade New shrifti yoʻq (arabcha matn uchun oʻrnatiladi)";
  const std::string noWord = "Diqqat: Microsoft Word topilmadi. Oʻrnatish davom etadi.";
  const std::string open = "Diqqat: Word ochiq. Oʻrnatgandan keyin uni toʻliq yopib, qayta oching.";
  struct Case {
    // Filled by position: installed, version, path, fontOK, wordFound, wordRunning, addinLink,
    // fontLink. A field inserted into StatusInfo in the middle shifts every row.
    StatusInfo info;
    std::vector<std::string> tail;
  } cases[] = {
      {{true, "1.3.1.0", "", true, true, false, "", ""}, {inst, fontOK}},
      {{false, "", "", false, false, false, "", ""}, {notInst, fontNo, noWord}},
      {{true, "1.3.1.0", "", true, true, true, "", ""}, {inst, fontOK, open}},
      {{false, "", "", true, false, true, "", ""}, {notInst, fontOK, noWord, open}},
      // A link that kept a probe out is named under the line it explains.
      {{false, "", "", false, true, false, "/Users/ali/Library", "/Users/ali/Library/Fonts"},
       {notInst, "bu yerda simvolik havola bor, unga tegilmadi: ~/Library", fontNo,
        "bu yerda simvolik havola bor, unga tegilmadi: ~/Library/Fonts"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> want(std::begin(head), std::end(head));
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(statusLines(s, c.info), want);
  }
  StatusInfo noVersion{true, "", "", true, true, false, "", ""};
  // Index 2 is the line after the title and the installer's version. An installed manifest without
  // a Version leaves the brackets empty.
  EXPECT_EQ(statusLines(s, noVersion)[2], "Word qoʻshimchasi oʻrnatilgan (versiya )");
}

TEST_F(StatusLines, OnlineModeShowsTheSite) {
  struct Case {
    std::string site, shown;
  } cases[] = {
      {"https://example.test/sub", "example.test/sub"},
      {"http://example.test", "http://example.test"},
      {"HTTPS://example.test", "HTTPS://example.test"},
  };
  for (const auto& c : cases) {
    tolvi::Setup s;
    s.site = c.site;
    // Without a payload the second line names the site. The StatusInfo is all defaults, as that
    // line does not use it.
    EXPECT_EQ(statusLines(s, {})[1],
              std::string("Oʻrnatuvchi ") + kVersion + " (onlayn: fayllar " + c.shown + " saytidan yuklanadi)");
  }
}

}  // namespace
}  // namespace tolvi
