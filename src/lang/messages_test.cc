#include "lang/messages.h"

#include <gtest/gtest.h>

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

TEST(Messages, TableIsWhole) {
  std::set<std::string> keys;
  for (size_t i = 0; i < kMessageCount; i++) {
    const auto& m = kMessages[i];
    EXPECT_TRUE(keys.insert(m.key).second) << "duplicate " << m.key;
    // The same placeholders, in the same order, stand in both columns.
    auto verbs = [](std::string s) {
      std::string v;
      for (size_t p = s.find('%'); p != std::string::npos; p = s.find('%', p + 2)) v += s.substr(p, 2);
      return v;
    };
    EXPECT_EQ(verbs(m.cyrillic), verbs(m.latin)) << m.key;
  }
  // The installer's texts, the consent line, the eight titles of the Mac menu bar and the menu's put-back entry.
  EXPECT_EQ(keys.size(), 86u);
}

}  // namespace
}  // namespace tolvi
