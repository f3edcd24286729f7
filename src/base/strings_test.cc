/*
 * Checks the path, ASCII, UTF-8 and display helpers against inputs whose exact results can be
 * worked out by hand. The table loops use EXPECT checks, so a failing row is reported and the rows
 * after it still run. The path tests work on text alone: the home folder is a string that the row
 * puts into a Machine.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "base/visible.h"

namespace tolvi {
namespace {

// normalPath resolves the dots, while baseName and dirName only cut the text: "a//b/./c/" becomes
// "a/b/c", yet its folder stays "a//b/.". In "a/../../b" the first ".." cancels "a" and the second
// has nothing left to cancel, so it stays; at the root, as in "/../a/..", it vanishes.
TEST(Paths, CleanJoinAndBase) {
  const struct {
    std::string_view in, clean, base, dir;
  } cases[] = {
      {"", ".", ".", "."},
      {"/", "/", "/", "/"},
      {"a//b/./c/", "a/b/c", "c", "a//b/."},
      {"a/../../b", "../b", "b", "a/../.."},
      {"/../a/..", "/", "..", "/../a"},
      {"../../x", "../../x", "x", "../.."},
      {"///", "/", "/", "/"},
      {"/top", "/top", "top", "/"},
      {"name", "name", "name", "."},
      {"/a//b", "/a/b", "b", "/a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalPath(c.in), c.clean) << c.in;
    EXPECT_EQ(baseName(c.in), c.base) << c.in;
    EXPECT_EQ(dirName(c.in), c.dir) << c.in;
  }
  EXPECT_EQ(joinPath("/home/u", "Library//Fonts/"), "/home/u/Library/Fonts");
  EXPECT_EQ(joinPath("/home/u", "../v"), "/home/v");
  // An empty part adds no slash, and two empty parts give an empty text, not the "." that
  // normalPath gives.
  EXPECT_EQ(joinPath("", "a"), "a");
  EXPECT_EQ(joinPath("a", ""), "a");
  EXPECT_EQ(joinPath("", ""), "");
}

// A root matches whole path parts only, so "/hx/y" is not under "/h". The separator is put in even
// where no root matches: "D:/other/x" comes out as "D:\other\x".
TEST(Paths, TildeShowsHomeOnly) {
  const struct {
    std::string_view path, home;
    std::vector<Machine::ShownRoot> roots;
    char sep;
    std::string_view shown;
  } cases[] = {
      {"/h/Library/x", "/h", {{"/h", "~"}}, '/', "~/Library/x"},
      {"/h", "/h", {{"/h", "~"}}, '/', "~"},
      {"/h/", "/h", {{"/h", "~"}}, '/', "~"},
      {"/elsewhere/x", "/h", {{"/h", "~"}}, '/', "/elsewhere/x"},
      {"/hx/y", "/h", {{"/h", "~"}}, '/', "/hx/y"},
      {"Library/x", ".", {{".", "~"}}, '/', "~/Library/x"},
      {"/h/..x", "/h", {{"/h", "~"}}, '/', "~/..x"},
      // The first root that holds the path names it, whatever the others.
      {"C:/u/AppData/Local/Temp/b", "C:/u",
       {{"C:/u/AppData/Local/Temp", "%TEMP%"}, {"C:/u/AppData/Local", "%LOCALAPPDATA%"}, {"C:/u", "%USERPROFILE%"}},
       '\\', "%TEMP%\\b"},
      {"C:/u/AppData/Local/TolviUz/x.xml", "C:/u",
       {{"C:/u/AppData/Local/Temp", "%TEMP%"}, {"C:/u/AppData/Local", "%LOCALAPPDATA%"}, {"C:/u", "%USERPROFILE%"}},
       '\\', "%LOCALAPPDATA%\\TolviUz\\x.xml"},
      {"C:/u/Desktop", "C:/u", {{"C:/u/AppData/Local", "%LOCALAPPDATA%"}, {"C:/u", "%USERPROFILE%"}}, '\\',
       "%USERPROFILE%\\Desktop"},
      {"D:/other/x", "C:/u", {{"C:/u", "%USERPROFILE%"}}, '\\', "D:\\other\\x"},
  };
  for (const auto& c : cases) {
    Machine m;
    m.home = c.home;
    // Order matters: Temp lies in Local, which lies in the home, so the narrowest root has to come
    // first to name the path.
    m.shownRoots = c.roots;
    m.shownSep = c.sep;
    EXPECT_EQ(tildePath(std::string(c.path), m), c.shown) << c.path;
  }
}

// There is no answer between an absolute and a relative path, nor from "../a" to "b", since the
// name of the folder that ".." leaves is not in the text.
TEST(Paths, Relative) {
  const struct {
    std::string_view base, target;
    std::optional<std::string> rel;
  } cases[] = {
      {"/h", "/h/a/b", "a/b"},  {"/h/", "/h", "."},        {"/h", "/x/y", "../x/y"},
      {"/h", "/hx", "../hx"},   {".", "Library/x", "Library/x"}, {".", "/abs", std::nullopt},
      {"/h", "rel", std::nullopt}, {"../a", "b", std::nullopt}, {"/", "/a", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(relPath(c.base, c.target), c.rel) << c.base << " " << c.target;
}

TEST(Text, TrimSpace) {
  EXPECT_EQ(trimSpace(" \t 3 \r\n"), "3");
  EXPECT_EQ(trimSpace(" \n"), "");
  EXPECT_EQ(trimSpace("a b"), "a b");
}

TEST(Text, LowerAsciiLeavesOtherBytesAlone) {
  EXPECT_EQ(lowerAscii("UZ-Latn_ÄÖ"), "uz-latn_ÄÖ");
  EXPECT_EQ(lowerAscii('Z'), 'z');
  EXPECT_EQ(lowerAscii('\xC4'), '\xC4');
}

TEST(Utf8, DecodesValidAndRefusesInvalid) {
  const struct {
    std::string_view s;
    long rune;
    // 1 for refused input, so that a reader can step over one byte and try the next.
    size_t len;
  } cases[] = {
      {"a", 'a', 1},          {"ʻx", 0x2bb, 2},       {"✓", 0x2713, 3},   {"\xF0\x9F\x98\x80", 0x1f600, 4},
      {"\x80", -1, 1},        {"\xC0\xAF", -1, 1},    {"\xED\xA0\x80", -1, 1},  // overlong, surrogate
      {"\xE2\x9C", -1, 1},    {"\xF5\x80\x80\x80", -1, 1},
  };
  for (const auto& c : cases) {
    auto [r, n] = decodeRune(c.s);
    EXPECT_EQ(r, c.rune) << ::testing::PrintToString(std::string(c.s));
    EXPECT_EQ(n, c.len) << ::testing::PrintToString(std::string(c.s));
  }
  EXPECT_EQ(decodeLastRune("ab✓"), (std::pair<long, size_t>{0x2713, 3}));
  // The look-back passes the continuation byte and lands on "a", whose single byte does not reach
  // the end, so the last byte is refused.
  EXPECT_EQ(decodeLastRune("a\x9C"), (std::pair<long, size_t>{-1, 1}));
  std::string out;
  // 0xd800 is a surrogate, so the text ends with EF BF BD, the bytes of U+FFFD.
  for (long r : {0x41L, 0x2bbL, 0x2713L, 0x1f600L, 0xd800L}) appendRune(out, r);
  EXPECT_EQ(out, "Aʻ✓\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

// A name with a line feed or an escape sequence must not forge a line or a
// colour, nor may a byte of no UTF-8 character reach the terminal: each such
// byte is shown, everything else stays as it is.
TEST(Visible, ShowsControlCharactersAndKeepsTheRest) {
  const struct {
    // The row with a NUL gives its length, since a view made from the bare literal would end at
    // the NUL.
    std::string_view in, want;
  } cases[] = {
      {"~/Library/x", "~/Library/x"},
      {std::string_view("a\nb\rc\td", 7), "a\\nb\\rc\\td"},
      {"x\n  - ~/forged", "x\\n  - ~/forged"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {std::string_view("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\\x7f"},
      {"qoʻshimcha «Толвимар» ✓", "qoʻshimcha «Толвимар» ✓"},
      {"back\\slash", "back\\slash"},
      {"\xc2\x9b", "\xc2\x9b"},  // U+009B is a character in UTF-8: kept whole
      {"h\xff\xfe.xml", "h\\xff\\xfe.xml"},
      {"cut \xd0", "cut \\xd0"},            // a character's first byte alone
      {"\xc0\xaf", "\\xc0\\xaf"},          // an overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(visible(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace tolvi
