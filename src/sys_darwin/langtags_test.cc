#include "sys/langtags.h"

#include <gtest/gtest.h>

#include "base/test_env.h"

namespace tolvi {
namespace {

TEST(LangTags, ParsesPreferredLanguages) {
  EXPECT_EQ(parseAppleLanguages("(\n    \"en-US\",\n    \"uz-Latn-UZ\"\n)\n"),
            (std::vector<std::string>{"en-US", "uz-Latn-UZ"}));
  EXPECT_EQ(parseAppleLanguages("(\n    en,\n    \"uz-Cyrl-UZ\",\n    ru\n)"),
            (std::vector<std::string>{"en", "uz-Cyrl-UZ", "ru"}));
  EXPECT_TRUE(parseAppleLanguages("").empty());
}

// No defaults tool on a build machine: the tag from LANG comes last, without
// its encoding.
TEST(LangTags, LangGivesTheLastTag) {
  for (auto [lang, tag] : {std::pair{"uz_UZ.UTF-8", "uz_UZ"}, {"uz_Latn_UZ", "uz_Latn_UZ"}}) {
    auto tags = systemLangTags(lang);
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.back(), tag);
  }
}

}  // namespace
}  // namespace tolvi
