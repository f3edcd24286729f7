#include "lang/format.h"

#include <gtest/gtest.h>

namespace tolvi {
namespace {

TEST(Format, Verbs) {
  struct Case {
    std::string tmpl;
    std::vector<Arg> args;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"%s %d", {"a", 5}, "a 5"},
      {"%v|%v", {Error{"disk full"}, 7}, "disk full|7"},
      {"100%%", {}, "100%"},
      {"%[1]s-%[1]s", {"x"}, "x-x"},
      {"%[2]s %[1]s", {"a", "b"}, "b a"},
      {"%s", {}, "%!s(MISSING)"},
      {"%d", {"x"}, "%!d(string=x)"},
      {"%s", {"a", "b"}, "a%!(EXTRA string=b)"},
      {"%[3]s", {"a"}, "%!s(BADINDEX)"},
      {"50%", {"a"}, "50%!(NOVERB)%!(EXTRA string=a)"},
      {"Id %q", {"{abc}"}, "Id \"{abc}\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format(c.tmpl, std::span<const Arg>(c.args)), c.want) << c.tmpl;
}

TEST(Format, QuoteEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\n\t\r", R"("\n\t\r")"},
      {std::string("x\0y", 3), R"("x\x00y")"},
      {"\x1b\x7f", R"("\x1b\x7f")"},
      {"\xff", R"("\xff")"},                     // not UTF-8
      {"Ўрнатувчи oʻ", "\"Ўрнатувчи oʻ\""},      // printable Unicode stays
      {"a\u00a0b\u200bc", R"("a\u00a0b\u200bc")"},
      {"\U000F0000", R"("\U000f0000")"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quote(in), want);
}

}  // namespace
}  // namespace tolvi
