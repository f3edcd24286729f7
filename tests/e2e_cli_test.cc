// The command line as a user meets it: help, version, and every bad command.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e_util.h"

namespace tolvi::e2e {
namespace {

const char kHelpLatin[] =
    "Foydalanish: tolvimar-setup [buyruq]\n"
    "  (buyruqsiz)     oyna (Terminal'da — menyu; oyna: --gui)\n"
    "  --install       Word qoʻshimchasi va shriftni oʻrnatish (qayta ishga tushirish = yangilash)\n"
    "  --components word,font,chrome,edge,firefox   nima oʻrnatiladi / oʻchiriladi (odatda word,font)\n"
    "  --gui           oynani ochish (Terminal'da ham)\n"
    "  --uninstall     Word qoʻshimchasi va kengaytma papkalarini olib tashlash (shrift qoladi)\n"
    "  --clean         tuzatish (toza oʻrnatish): qoʻshimcha izlarini zaxiraga olib, qayta oʻrnatish (Word yopiq boʻlsin)\n"
    "  --clean --dry-run   faqat roʻyxat: nima zaxiraga olinardi\n"
    "  --restore [PAPKA]   tuzatish zaxirasini joyiga qaytarish (odatda eng yangisi; Word yopiq boʻlsin)\n"
    "  --restore --dry-run   faqat roʻyxat: nima qaytarilardi, nima zaxiraga olinardi\n"
    "  --status        nima oʻrnatilgan\n"
    "  --status --json   nima oʻrnatilgan, JSON shaklida (chiqish kodi: 0 oʻrnatilgan, 4 oʻrnatilmagan, 5 eskirgan)\n"
    "  --src PAPKA     fayllarni papkadan olish (manifest.xml, fonts/ScheherazadeNew-*.ttf)\n"
    "  --lang uz|uz_latn|uz_new   yozuv: kirill, lotin, yangi lotin (odatda tizim tilidan)\n"
    "  --version       oʻrnatuvchi versiyasi\n"
    "Chiqish kodlari: 0 tayyor, 1 xato (yoki Word ochiq), 2 qisman (shrift yoki kengaytma oʻrnatilmadi), 3 notoʻgʻri buyruq.\n";

const char kBadCyrillic[] = "Номаълум буйруқ. Рўйхат: --help\n";
const char kBadLatin[] = "Nomaʼlum buyruq. Roʻyxat: --help\n";

class Cli : public ::testing::Test {
 protected:
  Outcome run(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> env = {{"HOME", home_}, {"LANG", "C"},
                                              {"TOLVI_WORD_PROC", "tolvi-no-such-word"}};
    for (auto& [k, v] : extra) env[k] = v;
    return runInstaller(args, env);
  }
  std::string home_ = fakeHome();
};

TEST_F(Cli, HelpInEachScript) {
  Outcome cyr = run({"--help"});
  EXPECT_EQ(cyr.code, 0);
  EXPECT_EQ(cyr.out.substr(0, cyr.out.find('\n')), "Фойдаланиш: tolvimar-setup [буйруқ]");
  EXPECT_NE(cyr.out.find("  --src ПАПКА     файлларни папкадан олиш"), std::string::npos);
  EXPECT_EQ(std::count(cyr.out.begin(), cyr.out.end(), '\n'), 16);

  Outcome lat = run({"--lang", "uz_latn", "-h"});
  EXPECT_EQ(lat.code, 0);
  EXPECT_EQ(lat.out, kHelpLatin);

  Outcome nu = run({"-lang=uz_new", "--help"});
  EXPECT_EQ(nu.code, 0);
  EXPECT_NE(nu.out.find("Foydalaniş: tolvimar-setup [buyruq]\n"), std::string::npos);
  EXPECT_NE(nu.out.find("  --components word,font,chrome,edge,firefox   nima örnatiladi / öçiriladi"),
            std::string::npos);
  EXPECT_NE(nu.out.find("  --status --json   nima örnatilgan, JSON şaklida (çiqiş kodi: 0 örnatilgan, 4 "
                        "örnatilmagan, 5 eskirgan)\n"),
            std::string::npos);
  EXPECT_NE(cyr.out.find("  --status --json   нима ўрнатилган, JSON шаклида"), std::string::npos);

  // The help wins over several actions and a bad component list.
  Outcome many = run({"--help", "--install", "--uninstall", "--components", "opera"},
                 {{"TOLVI_LANG", "uz_latn"}});
  EXPECT_EQ(many.code, 0);
  EXPECT_EQ(many.out, kHelpLatin);
  for (const Outcome* r : {&cyr, &lat, &nu, &many}) EXPECT_EQ(r->err, "");
}

TEST_F(Cli, Version) {
  for (auto args : std::vector<std::vector<std::string>>{
           {"--version"}, {"-psn_0_12345", "--version"}, {"--version", "--gui", "--components=ext"}}) {
    Outcome r = run(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "1.2.1 2026-11-02\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Cli, BadCommands) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--src"},
      {"--status=maybe"},
      {"install"},
      {"--install", "now"},
      {"--install", "--uninstall"},
      {"--status", "--version"},
      {"--dry-run", "--install"},
      {"--restore", "--clean"},
      {"--restore", "a", "b"},
      {"--version", "--components", "word,opera"},
      {"--status", "--components", ","},
      {"--help", "--bogus"},
      {"---version"},
      {"-", "--version"},
      {"--json"},
      {"--json", "--version"},
      {"--status=false", "--json"},
  };
  for (const auto& args : cases) {
    Outcome r = run(args);
    EXPECT_EQ(r.code, 3) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, kBadCyrillic) << ::testing::PrintToString(args);
    EXPECT_EQ(r.err, "");
  }
  // Nothing was written into the home folder.
  EXPECT_TRUE(std::filesystem::is_empty(home_));
}

TEST_F(Cli, LanguageOfTheComplaint) {
  EXPECT_EQ(run({"--lang", "uz_latn", "--bogus"}).out, kBadLatin);
  // Parsing stops at the bad option, so the script comes from the environment.
  EXPECT_EQ(run({"--bogus", "--lang", "uz_latn"}).out, kBadCyrillic);
  EXPECT_EQ(run({"--bogus", "--lang", "uz_latn"}, {{"TOLVI_LANG", "uzl"}}).out, kBadLatin);
  EXPECT_EQ(run({"--bogus"}, {{"LANG", "uz_Latn_UZ.UTF-8"}}).out, kBadLatin);
  EXPECT_EQ(run({"--lang=uz_new", "--install", "--clean"}).out, "Nomaʼlum buyruq. Röyxat: --help\n");
}

}  // namespace
}  // namespace tolvi::e2e
