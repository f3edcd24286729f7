/*
 * Checks that made names are recognised for their own base only, and which characters randomChars
 * gives.
 */
#include "base/temp_names.h"

#include <gtest/gtest.h>

namespace tolvi {
namespace {

TEST(TempNames, GivenNamesAreKnownAgainAndOthersAreNot) {
  for (int i = 0; i < 50; i++) {
    std::string name = tempNameFor("Cache.db");
    EXPECT_TRUE(isTempNameOf(name, "Cache.db")) << name;
    // "Cache" begins the name too, but the length is then 3 off, so the longer base's files are
    // not taken for its own.
    EXPECT_FALSE(isTempNameOf(name, "Cache")) << name;
  }
  struct Case {
    const char* name;
    bool ours;
  } cases[] = {
      {"f.tmp-abcd1234", true},   {"f.tmp-abcd123", false},  {"f.tmp-abcd12345", false},
      {"f.tmp-ABCD1234", false},  {"f.tmp_abcd1234", false}, {"g.tmp-abcd1234", false},
      {"f.tmp-abcd-234", false},  {"f", false},              {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isTempNameOf(c.name, "f"), c.ours) << c.name;
}

TEST(TempNames, RandomCharsAreLettersAndDigits) {
  std::string s = randomChars(200);
  ASSERT_EQ(s.size(), 200u);
  for (char c : s) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << c;
  // With 36 to the power of 16 possible texts, two equal ones by chance are not a practical
  // concern.
  EXPECT_NE(randomChars(16), randomChars(16));
}

}  // namespace
}  // namespace tolvi
