#include <gtest/gtest.h>

#include "lang/messages.h"

namespace tolvi {
namespace {

// A Windows build looks its own words up by the shared keys, in every script.
TEST(WindowsTexts, LookedUpByTheSharedKeys) {
  setLang("uz");
  EXPECT_EQ(T("ready", {T("quitKeys")}),
            "Тайёр. Word'ни тўлиқ ёпинг (Alt+F4) ва қайта очинг. Лентада «Толвимар» тугмаси чиқади.");
  setLang("uz_latn");
  EXPECT_EQ(T("restoreNone"), "Tiklash uchun zaxira topilmadi: %TEMP% ichida «Tolvimar-backup-…» papkasi yoʻq.");
  setLang("uz_new");
  EXPECT_EQ(T("restoreNotBackup", {"C:\\Shox"}),
            "Bu tuzatiş zaxirasi emas (%TEMP% içidagi «Tolvimar-backup-…» papkasi kerak, havolasiz): C:\\Shox");
  EXPECT_EQ(T("cleanCancel"), "Bekor qilindi, heç narsa özgarmadi.");
  setLang("uz");
}

}  // namespace
}  // namespace tolvi
