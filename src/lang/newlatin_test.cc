#include "lang/newlatin.h"

#include <gtest/gtest.h>

namespace tolvi {
namespace {

TEST(NewLatin, Examples) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Oʻrnatuvchi %s (%s)", "Örnatuvçi %s (%s)"},
      {"Tolvimar — Word uchun qoʻshimcha", "Tolvimar — Word uçun qöşimça"},
      {"Scheherazade New shrifti yoʻq", "Scheherazade New şrifti yöq"},
      {"Nomaʼlum buyruq. Roʻyxat: --help", "Nomaʼlum buyruq. Röyxat: --help"},
      {"  --components word,font,chrome,edge,firefox   nima oʻrnatiladi / oʻchiriladi (odatda "
       "word,font)",
       "  --components word,font,chrome,edge,firefox   nima örnatiladi / öçiriladi (odatda "
       "word,font)"},
      {"Xato: manifest.xml olinmadi: %v", "Xato: manifest.xml olinmadi: %v"},
      {"manifest.json'ni", "manifest.json'ni"},
      {"OʻZBEKISTON", "ÖZBEKISTON"},
      {"SHAHAR", "ŞAHAR"},
      {"Gʻ G' G`", "Ğ Ğ Ğ"},
      {"Is'hoq", "Ishoq"},
      {"sʼh S'H", "sh SH"},
      {"maʻlumot", "maʼlumot"},
      {"ʻalo", "ʻalo"},
      {"/usr/share/chala", "/usr/share/chala"},
      // Paths from home, from a folder variable or with Windows' separator.
      {"~/.Trash ichida (~/.Trash/shox)", "~/.Trash içida (~/.Trash/shox)"},
      {"%TEMP%\\Tolvimar-backup-shox chala", "%TEMP%\\Tolvimar-backup-shox çala"},
      {"C:\\Users\\Shohruh\\Cache chala", "C:\\Users\\Shohruh\\Cache çala"},
      {"shoh@mail chala://x", "shoh@mail chala://x"},
      {"www.shahar chala", "www.shahar çala"},
      {"cheap chess", "cheap çess"},
      {"Sh sH", "Ş ş"},
      {"", ""},
      {"choʻl\nshahar", "çöl\nşahar"},  // a line break does not split a piece
      {"Chromium, github: shared", "Chromium, github: shared"},
      {"tayyor.uz emas", "tayyor.uz emas"},
      {"a.uzbek shox", "a.uzbek şox"},  // no word boundary after "uz"
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(toNewLatin(in), want) << in;
}

TEST(NewLatin, WordRules) {
  EXPECT_EQ(newWord("oʻgʻil"), "öğil");
  EXPECT_EQ(newWord("o’"), "o’");  // the right quote is no okina
  EXPECT_EQ(newWord("o‘"), "ö");
  EXPECT_EQ(newWord("aʻ"), "aʼ");
}

}  // namespace
}  // namespace tolvi
