// The texts a Windows user reads in other words than a Mac user: Windows'
// own keys, places and tools. Only the keys that differ; every other text is
// the shared table's. Paths are shown from %LOCALAPPDATA% and %TEMP%, and a
// per cent sign of the text itself is written %%, as in the shared table.
#include <iterator>

#include "lang/messages_table.h"

namespace tolvi {
namespace {

// Each row holds a key, its Cyrillic text and its Latin text. There is no column for new Latin:
// the tests expect toNewLatin to derive it from the Latin one. That conversion works on pieces cut
// at spaces and copies a piece with % or a backslash whole, so a folder needs a space between it
// and the words to be converted: "%%TEMP%% ichida" gives "%%TEMP%% içida". A row's key must exist
// in the shared table and appear here once, both texts must differ from the shared ones, and the
// placeholders must keep the shared order. messages_test.cc checks all of this.
const MessageRow kWindowsMessages[] = {
    {"quitKeys",
     "Alt+F4",
     "Alt+F4"},
    // The repair's backups go to the temporary folder, not to the Recycle Bin.
    {"restoreNone",
     "Тиклаш учун заҳира топилмади: %%TEMP%% ичида «Tolvimar-backup-…» папкаси йўқ.",
     "Tiklash uchun zaxira topilmadi: %%TEMP%% ichida «Tolvimar-backup-…» papkasi yoʻq."},
    {"restoreNotBackup",
     "Бу тузатиш заҳираси эмас (%%TEMP%% ичидаги «Tolvimar-backup-…» папкаси керак, ҳаволасиз): %s",
     "Bu tuzatish zaxirasi emas (%%TEMP%% ichidagi «Tolvimar-backup-…» papkasi kerak, havolasiz): %s"},
    // Everything of ours lies in %LOCALAPPDATA%, which stands where the Mac has home.
    {"restoreOutside",
     "%%LOCALAPPDATA%% папкасидан ташқаридан олинган, заҳирада қолади: %s",
     "%%LOCALAPPDATA%% papkasidan tashqaridan olingan, zaxirada qoladi: %s"},
    // No root: refused is a process that runs as another account than the user's.
    {"errRoot",
     "Дастур бошқа фойдаланувчи номидан ёки администратор сифатида ишга туширилган. Уни ўз номингиздан, оддий "
     "фойдаланувчи сифатида ишга туширинг: қўшимча ва шрифт фойдаланувчи папкасига ўрнатилади.",
     "Dastur boshqa foydalanuvchi nomidan yoki administrator sifatida ishga tushirilgan. Uni oʻz nomingizdan, oddiy "
     "foydalanuvchi sifatida ishga tushiring: qoʻshimcha va shrift foydalanuvchi papkasiga oʻrnatiladi."},
    {"consentRefused",
     "Диққат: Windows бошқа дастурнинг маълумотларига кириш рухсатини бермади (%s). Word ва бошқа Office "
     "дастурларини ёпинг; Windows Security'даги «Controlled folder access» Tolvimar'ни тўсаётган бўлса, унга "
     "рухсат беринг ва қайта уриниб кўринг.",
     "Diqqat: Windows boshqa dasturning maʼlumotlariga kirish ruxsatini bermadi (%s). Word va boshqa Office "
     "dasturlarini yoping; Windows Security'dagi «Controlled folder access» Tolvimar'ni toʻsayotgan boʻlsa, unga "
     "ruxsat bering va qayta urinib koʻring."},
    {"noWindow",
     "Ойна очилмади (%s). Толвимарни «Буйруқлар сатри» (cmd) орқали ишга туширинг: ўрнатиш менюси ўша ерда "
     "чиқади.",
     "Oyna ochilmadi (%s). Tolvimarni «Buyruqlar satri» (cmd) orqali ishga tushiring: oʻrnatish menyusi oʻsha "
     "yerda chiqadi."},
    {"help",
     "Фойдаланиш: %[1]s [буйруқ]\n"
     "  (буйруқсиз)     ойна (буйруқлар сатрида — меню; ойна: --gui)\n"
     "  --install       Word қўшимчаси ва шрифтни ўрнатиш (қайта ишга тушириш = янгилаш)\n"
     "  --components word,font,chrome,edge,firefox   нима ўрнатилади / ўчирилади (одатда word,font)\n"
     "  --gui           ойнани очиш (буйруқлар сатрида ҳам)\n"
     "  --uninstall     Word қўшимчаси ва кенгайтма папкаларини олиб ташлаш (шрифт қолади)\n"
     "  --clean         тузатиш (тоза ўрнатиш): қўшимча изларини заҳирага олиб, қайта ўрнатиш (Word ёпиқ бўлсин)\n"
     "  --clean --dry-run   фақат рўйхат: нима заҳирага олинарди\n"
     "  --restore [ПАПКА]   тузатиш заҳирасини жойига қайтариш (одатда энг янгиси; Word ёпиқ бўлсин)\n"
     "  --restore --dry-run   фақат рўйхат: нима қайтариларди, нима заҳирага олинарди\n"
     "  --status        нима ўрнатилган\n"
     "  --status --json   нима ўрнатилган, JSON шаклида (чиқиш коди: 0 ўрнатилган, 4 ўрнатилмаган, 5 эскирган)\n"
     "  --src ПАПКА     файлларни папкадан олиш (manifest.xml, fonts\\ScheherazadeNew-*.ttf)\n"
     "  --lang uz|uz_latn|uz_new   ёзув: кирилл, лотин, янги лотин (одатда тизим тилидан)\n"
     "  --version       ўрнатувчи версияси\n"
     "Чиқиш кодлари: 0 тайёр, 1 хато (ёки Word очиқ), 2 қисман (шрифт ёки кенгайтма ўрнатилмади), 3 нотўғри буйруқ.",
     "Foydalanish: %[1]s [buyruq]\n"
     "  (buyruqsiz)     oyna (buyruqlar satrida — menyu; oyna: --gui)\n"
     "  --install       Word qoʻshimchasi va shriftni oʻrnatish (qayta ishga tushirish = yangilash)\n"
     "  --components word,font,chrome,edge,firefox   nima oʻrnatiladi / oʻchiriladi (odatda word,font)\n"
     "  --gui           oynani ochish (buyruqlar satrida ham)\n"
     "  --uninstall     Word qoʻshimchasi va kengaytma papkalarini olib tashlash (shrift qoladi)\n"
     "  --clean         tuzatish (toza oʻrnatish): qoʻshimcha izlarini zaxiraga olib, qayta oʻrnatish (Word yopiq boʻlsin)\n"
     "  --clean --dry-run   faqat roʻyxat: nima zaxiraga olinardi\n"
     "  --restore [PAPKA]   tuzatish zaxirasini joyiga qaytarish (odatda eng yangisi; Word yopiq boʻlsin)\n"
     "  --restore --dry-run   faqat roʻyxat: nima qaytarilardi, nima zaxiraga olinardi\n"
     "  --status        nima oʻrnatilgan\n"
     "  --status --json   nima oʻrnatilgan, JSON shaklida (chiqish kodi: 0 oʻrnatilgan, 4 oʻrnatilmagan, 5 eskirgan)\n"
     "  --src PAPKA     fayllarni papkadan olish (manifest.xml, fonts\\ScheherazadeNew-*.ttf)\n"
     "  --lang uz|uz_latn|uz_new   yozuv: kirill, lotin, yangi lotin (odatda tizim tilidan)\n"
     "  --version       oʻrnatuvchi versiyasi\n"
     "Chiqish kodlari: 0 tayyor, 1 xato (yoki Word ochiq), 2 qisman (shrift yoki kengaytma oʻrnatilmadi), 3 notoʻgʻri buyruq."},
};

}  // namespace

// The platform is an argument, not a build switch, so one program can ask for either answer.
// messages_test.cc relies on this to hold the Windows rows against the shared table, whichever
// system platformTexts picks for the build. The result is a view of a constant array with static
// storage: nothing is copied, the caller frees nothing, and the rows and their strings stay valid
// for the whole run. For example, the Windows rows include quitKeys as "Alt+F4", while the darwin
// answer has no such row and leaves the key to the shared table.
std::span<const MessageRow> platformRows(TextPlatform p) {
  // The length is taken from the array itself, so a row can be added or removed above without a
  // count to keep in step.
  if (p == TextPlatform::windows) return {kWindowsMessages, std::size(kWindowsMessages)};
  // An empty span means that nothing is replaced, and a loop over it runs zero times, so callers
  // need no null check. A value added to TextPlatform would also end here until it gets a branch
  // of its own.
  return {};
}

}  // namespace tolvi
