#include "lang/messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/test_env.h"
#include "lang/messages_table.h"
#include "lang/newlatin.h"

namespace tolvi {
namespace {

class Script : public ::testing::Test {
 protected:
  void TearDown() override { setLang("uz"); }
};

TEST_F(Script, SetLangNormalises) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"uz", "uz"},           {"uz_latn", "uz_latn"}, {"UZ-LATN", "uz_latn"}, {"uzl", "uz_latn"},
      {"uzlat", "uz_latn"},   {"Latin", "uz_latn"},   {"uz_new", "uz_new"},   {"UZ-NEW", "uz_new"},
      {"renewal", "uz_new"},  {"uz_cyrl", "uz"},      {"en", "uz"},           {"uzl ", "uz"},
  };
  for (const auto& [in, want] : cases) {
    setLang(in);
    EXPECT_EQ(scriptCode(), want) << in;
  }
}

TEST_F(Script, EmptyValueFallsBackToEnvironmentThenSystem) {
  std::vector<std::string> tags = {"en-US", "uz-Latn-UZ"};
  int asked = 0;
  Machine m;
  m.langTags = [&] {
    asked++;
    return tags;
  };
  {
    Machine withLang = m;
    withLang.env = [](std::string_view name) { return name == "TOLVI_LANG" ? "uz_new" : ""; };
    setLang("", withLang);
    EXPECT_EQ(scriptCode(), "uz_new");
    setLang("uz", withLang);  // a given value wins over TOLVI_LANG
    EXPECT_EQ(scriptCode(), "uz");
  }
  EXPECT_EQ(asked, 0);

  // The system is asked once, when the first text is looked up, not before.
  setLang("uz_new");
  setLang("", m);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(T("no such key"), "no such key");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(T("cleanCancel"), "Bekor qilindi, hech narsa oʻzgarmadi.");
  EXPECT_EQ(scriptCode(), "uz_latn");
  EXPECT_EQ(asked, 1);

  // The first Uzbek tag decides; the new Latin script never comes from the system.
  tags = {"ru-RU", "uz-Cyrl-UZ", "uz-Latn-UZ"};
  setLang("", m);
  EXPECT_EQ(scriptCode(), "uz");
  EXPECT_EQ(asked, 2);

  // A value given before any text: the system is never asked.
  setLang("", m);
  setLang("uz_latn");
  EXPECT_EQ(scriptCode(), "uz_latn");
  EXPECT_EQ(asked, 2);
}

TEST_F(Script, NoSourceMeansCyrillic) {
  setLang("uz_latn");
  setLang("", Machine{});
  EXPECT_EQ(scriptCode(), "uz");
}

TEST(LatinOf, FirstUzbekTagDecides) {
  struct Case {
    std::vector<std::string> tags;
    bool latin;
  };
  const std::vector<Case> cases = {
      {{"en-US", "uz-Latn-UZ"}, true},
      {{"ru-RU", "uz-Cyrl-UZ", "uz-Latn-UZ"}, false},
      {{"uz_Latn_UZ"}, true},
      {{"UZ-LATN"}, true},
      {{"uz"}, false},
      {{"uz_UZ"}, false},
      {{"uzb-Latn"}, false},  // not Uzbek by its tag
      {{"en", "ru"}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(latinOf(c.tags), c.latin) << ::testing::PrintToString(c.tags);
}

TEST_F(Script, Lookup) {
  setLang("uz_latn");
  EXPECT_EQ(T("cleanCancel"), "Bekor qilindi, hech narsa oʻzgarmadi.");
  EXPECT_EQ(T("noSuchKey"), "noSuchKey");
  EXPECT_EQ(T("noSuchKey", {"x", 1}), "noSuchKey");
  // Without arguments a text is never read as a template.
  EXPECT_EQ(T("setupVer"), "Oʻrnatuvchi %s (%s)");
  setLang("uz");
  EXPECT_EQ(T("setupVer", {"1.2.1", "2026-11-02"}), "Ўрнатувчи 1.2.1 (2026-11-02)");
  setLang("uz_new");
  EXPECT_EQ(T("setupVer", {"1.2.1", "shahar"}), "Örnatuvçi 1.2.1 (shahar)");
  EXPECT_EQ(T("fontFail", {"X.ttf", Error{"cheap chess"}}), "! X.ttf örnatilmadi: cheap chess");
}

// The message keys the installer's code asks for: the string literals in the
// key argument of every T( call outside the tests.
std::set<std::string> keysInCode() {
  namespace fs = std::filesystem;
  static const std::regex call(R"(\bT\(\s*([^,(){};]*))");
  static const std::regex literal(R"re("([^"\\]*)")re");
  std::set<std::string> keys;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(TOLVI_SOURCE_DIR) / "src")) {
    std::string name = e.path().filename();
    if (!e.is_regular_file() || name.ends_with("_test.cc") || !(name.ends_with(".cc") || name.ends_with(".h")))
      continue;
    std::string text = testing::slurp(e.path());
    for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
      std::string arg = (*m)[1];
      for (std::sregex_iterator l(arg.begin(), arg.end(), literal); l != end; ++l) keys.insert((*l)[1]);
    }
  }
  return keys;
}

// Those keys and the listed ones.
std::set<std::string> allKeys() {
  std::set<std::string> keys = keysInCode();
  for (size_t i = 0; i < kMessageCount; i++) keys.insert(kMessages[i].key);
  return keys;
}

bool hasCyrillic(const std::string& s) {
  // U+0400..U+04FF are the two-byte sequences D0 80 .. D3 BF.
  for (unsigned char c : s)
    if (c >= 0xd0 && c <= 0xd3) return true;
  return false;
}

// What the verbs of a text print for the same arguments: each argument is a
// marker, and the pieces the formatter puts in for them (the marker, quoted,
// or a fault such as "%!d(string=‹1›)") are kept in order, space-separated;
// the list of arguments left over that ends the text is not.
std::string verbsOf(const std::string& text) {
  static const std::vector<Arg> markers = {"‹1›", "‹2›", "‹3›", "‹4›", "‹5›", "‹6›", "‹7›", "‹8›", "‹9›"};
  static const std::regex piece(R"(%![^(]*\([^()]*\)|"‹\d›"|‹\d›)");
  std::string out = format(text, std::span<const Arg>(markers));
  if (size_t extra = out.rfind("%!(EXTRA "); extra != std::string::npos) out.erase(extra);
  std::string pieces;
  for (std::sregex_iterator m(out.begin(), out.end(), piece), end; m != end; ++m)
    pieces += (pieces.empty() ? "" : " ") + m->str();
  return pieces;
}

class Messages : public Script {};

TEST_F(Messages, NoKeyIsListedTwice) {
  std::set<std::string> keys;
  for (size_t i = 0; i < kMessageCount; i++)
    EXPECT_TRUE(keys.insert(kMessages[i].key).second) << "listed twice: " << kMessages[i].key;
}

// Every key the code asks for, and every key listed, reads as a text of its
// own in each script; the Latin ones hold no Cyrillic letter.
TEST_F(Messages, EveryKeyHasATextInEachScript) {
  ASSERT_TRUE(keysInCode().count("cleanCancel")) << "the scan of the code found no keys";
  for (const auto& key : allKeys()) {
    for (const char* script : {"uz", "uz_latn", "uz_new"}) {
      setLang(script);
      std::string text = T(key);
      EXPECT_NE(text, key) << "no " << script << " text for " << key;
      EXPECT_FALSE(text.empty()) << script << " " << key;
      EXPECT_TRUE(std::string(script) == "uz" || !hasCyrillic(text)) << script << " " << key << ": " << text;
    }
  }
}

// Given the same arguments, each script's text puts them in the same places in
// the same way, and a text with enough arguments prints no formatter fault.
TEST_F(Messages, ScriptsFormatTheSameArguments) {
  for (const auto& key : allKeys()) {
    setLang("uz");
    std::string want = verbsOf(T(key));
    // Each verb one of the formatter's own, with an argument there for it.
    static const std::regex fault(R"(%!(?![sdvq]\()|\((MISSING|BADINDEX)\))");
    EXPECT_FALSE(std::regex_search(want, fault)) << key << ": " << want;
    for (const char* script : {"uz_latn", "uz_new"}) {
      setLang(script);
      EXPECT_EQ(verbsOf(T(key)), want) << script << " " << key << ": " << T(key);
    }
  }
}

// What names a Mac thing to its user: a Windows text must say none of them.
// The regex folds ASCII case only, so the Cyrillic words go without their
// first letter.
bool namesMacThing(const std::string& text) {
  static const std::regex mac(
      R"(trash|korzina|орзин|~/|/users/|cmd\+|finder|terminal|ерминал|\(root\)|macos|library|)"
      R"(system settings|full disk access|osascript|sideload)",
      std::regex::icase);
  return std::regex_search(text, mac);
}

const MessageRow* sharedRow(const std::string& key) {
  for (size_t i = 0; i < kMessageCount; i++)
    if (kMessages[i].key == key) return &kMessages[i];
  return nullptr;
}

const MessageRow* windowsRow(const std::string& key) {
  for (const MessageRow& r : platformRows(TextPlatform::windows))
    if (r.key == key) return &r;
  return nullptr;
}

TEST(PlatformTexts, OnlyWindowsHasWordsOfItsOwn) {
  EXPECT_TRUE(platformRows(TextPlatform::darwin).empty());
  EXPECT_FALSE(platformRows(TextPlatform::windows).empty());
}

// Every shared text that speaks of the Mac has Windows words beside it, and
// those stand for a key of the shared table, once, in other words than it.
TEST(PlatformTexts, WindowsWordsStandForEveryMacText) {
  for (size_t i = 0; i < kMessageCount; i++) {
    const MessageRow& r = kMessages[i];
    if (namesMacThing(r.cyrillic) || namesMacThing(r.latin)) {
      EXPECT_NE(windowsRow(r.key), nullptr) << "no Windows words for " << r.key << ": " << r.latin;
    }
  }
  std::set<std::string> seen;
  for (const MessageRow& w : platformRows(TextPlatform::windows)) {
    EXPECT_TRUE(seen.insert(w.key).second) << "listed twice: " << w.key;
    const MessageRow* mac = sharedRow(w.key);
    ASSERT_NE(mac, nullptr) << w.key << " is no key of the shared table";
    EXPECT_STRNE(w.latin, mac->latin) << w.key;
    EXPECT_STRNE(w.cyrillic, mac->cyrillic) << w.key;
  }
}

// Each Windows text: in both scripts, Cyrillic where the Mac's is, free of
// Mac things, and with the Mac text's placeholders in the same order.
TEST_F(Messages, WindowsTextsMatchTheSharedOnes) {
  for (const MessageRow& w : platformRows(TextPlatform::windows)) {
    const MessageRow* mac = sharedRow(w.key);
    ASSERT_NE(mac, nullptr) << w.key;
    ASSERT_TRUE(*w.cyrillic && *w.latin) << w.key;
    EXPECT_FALSE(hasCyrillic(w.latin)) << w.key;
    EXPECT_EQ(hasCyrillic(w.cyrillic), hasCyrillic(mac->cyrillic)) << w.key;
    std::string want = verbsOf(mac->cyrillic);
    for (const char* text : {w.cyrillic, w.latin}) {
      EXPECT_FALSE(namesMacThing(text)) << w.key << ": " << text;
      EXPECT_EQ(verbsOf(text), want) << w.key << ": " << text;
    }
    EXPECT_EQ(verbsOf(toNewLatin(w.latin)), want) << w.key;
  }
}

// The folders a Windows text shows come out whole in every script, also in
// new Latin around converted words, and so does a text without arguments.
TEST_F(Messages, WindowsPathsSurviveEveryScript) {
  static const std::regex path(R"(%[A-Z]+%(\\[^ )»]*)?|[^ (]*\\[^ )]*)");
  const Arg marker[] = {"‹1›"};
  for (const MessageRow& w : platformRows(TextPlatform::windows)) {
    // Each of these texts takes one argument or none.
    std::span<const Arg> args(marker, verbsOf(w.latin).empty() ? 0 : 1);
    setLang("uz_latn");
    std::string latin = rowText(w, args);
    setLang("uz_new");
    std::string fresh = rowText(w, args);
    for (std::sregex_iterator m(latin.begin(), latin.end(), path), end; m != end; ++m)
      EXPECT_NE(fresh.find(m->str()), std::string::npos) << w.key << ": " << m->str() << " in " << fresh;
  }
  setLang("uz_new");
  const MessageRow* none = windowsRow("restoreNone");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(rowText(*none, {}), "Tiklaş uçun zaxira topilmadi: %TEMP% içida «Tolvimar-backup-…» papkasi yöq.");
  const MessageRow* help = windowsRow("help");
  ASSERT_NE(help, nullptr);
  const Arg name[] = {"tolvimar-setup.exe"};
  EXPECT_NE(rowText(*help, name).find("(manifest.xml, fonts\\ScheherazadeNew-*.ttf)"), std::string::npos);
  setLang("uz");
  const MessageRow* outside = windowsRow("restoreOutside");
  ASSERT_NE(outside, nullptr);
  const Arg where[] = {"D:\\Shox"};
  EXPECT_EQ(rowText(*outside, where), "%LOCALAPPDATA% папкасидан ташқаридан олинган, заҳирада қолади: D:\\Shox");
}

}  // namespace
}  // namespace tolvi
