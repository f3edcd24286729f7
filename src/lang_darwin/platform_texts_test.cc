#include <gtest/gtest.h>

#include "lang/messages.h"
#include "lang/messages_table.h"

namespace tolvi {
namespace {

// A Mac (and Linux) build reads the shared table alone.
TEST(DarwinTexts, TheSharedWords) {
  EXPECT_TRUE(platformTexts().empty());
  setLang("uz_latn");
  EXPECT_EQ(T("quitKeys"), "Cmd+Q");
  EXPECT_EQ(T("restoreNone"), "Tiklash uchun zaxira topilmadi: ~/.Trash ichida «Tolvimar-backup-…» papkasi yoʻq.");
  setLang("uz");
}

}  // namespace
}  // namespace tolvi
