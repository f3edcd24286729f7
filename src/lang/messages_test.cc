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

}  // namespace
}  // namespace tolvi
