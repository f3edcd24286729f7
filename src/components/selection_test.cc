/*
 * Checks the parsing of the component list, then feeds the same selections to pickSet and to
 * cleanSel from clean/clean.h, so that each row shows how the two answers differ.
 */
#include "components/selection.h"

#include <gtest/gtest.h>

#include "clean/clean.h"

namespace tolvi {
namespace {

using Ids = std::vector<std::string>;

TEST(Selection, ValidComponents) {
  struct Case {
    std::string text;
    std::optional<Ids> want;
  };
  // Pieces are split at commas only, so "wordfont" is one unknown id, and text with nothing but
  // blanks between commas is refused.
  const std::vector<Case> cases = {
      {"Word, FIREFOX", Ids{"word", "firefox"}},
      {"word,,font", Ids{"word", "font"}},
      {" ext ,ffext,ext", Ids{"ext", "ffext", "ext"}},  // duplicates and order stay
      {"\tchrome\n", Ids{"chrome"}},
      {"word,opera", std::nullopt},
      {",", std::nullopt},
      {" , ,", std::nullopt},
      {"wordfont", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(validComponents(c.text), c.want) << c.text;
}

TEST(Selection, PickSetAndCleanSel) {
  using Set = std::set<std::string>;
  struct Case {
    Ids sel;
    Set pick;
    Ids clean;
  };
  // pick is a set, but clean is compared in order: ext comes before ffext even when selected the
  // other way round. Each clean list also starts with word and font, whatever was selected.
  const std::vector<Case> cases = {
      {{}, {"word", "font"}, {"word", "font"}},
      {{"chrome", "edge"}, {"ext", "chrome", "edge"}, {"word", "font", "ext"}},
      {{"firefox"}, {"ffext", "firefox"}, {"word", "font", "ffext"}},
      {{" Font "}, {"font"}, {"word", "font"}},
      {{"opera", "safari"}, {}, {"word", "font"}},
      {{"ffext", "ext"}, {"ext", "ffext"}, {"word", "font", "ext", "ffext"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pickSet(c.sel), c.pick) << ::testing::PrintToString(c.sel);
    EXPECT_EQ(cleanSel(c.sel), c.clean) << ::testing::PrintToString(c.sel);
  }
}

}  // namespace
}  // namespace tolvi
