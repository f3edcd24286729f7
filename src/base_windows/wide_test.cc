/*
 * Checks the conversions by exact values, malformed input included, without touching a file or
 * causing a real Win32 failure: paths are plain strings, and error codes are handed straight to
 * winError.
 */
#include "base_windows/wide.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tolvi {
namespace {

TEST(Wide, RoundTripsEveryPlaneAndRefusesInvalidInput) {
  for (std::string s : {"", "plain", "Ўзбекча матн", "O'zbekcha", "\xF0\x9D\x84\x9E clef", "\xE2\x82\xAC"}) {
    auto w = toWide(s);
    ASSERT_TRUE(w) << s;
    EXPECT_EQ(toUtf8(*w), s);
  }
  // The four bytes decode to U+1D11E, outside the basic plane, so one rune has to give two units.
  EXPECT_EQ(*toWide("\xF0\x9D\x84\x9E"), std::wstring(L"\xD834\xDD1E"));
  EXPECT_EQ(*toWide("\xD0\x8E"), std::wstring(L"\x040E"));
  // A stray byte, an overlong slash, an encoded surrogate, a cut sequence, above U+10FFFF.
  for (std::string bad : {"\xFF", "a\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80"})
    EXPECT_FALSE(toWide(bad)) << bad;
  // A high half at the end, a low half with no high one before it, and a high half followed by an
  // ordinary letter: each leaves toUtf8 by a different return.
  for (std::wstring bad : {std::wstring(L"\xD800"), std::wstring(L"a\xDC00"), std::wstring(L"\xD800x")})
    EXPECT_FALSE(toUtf8(bad));
}

TEST(Wide, SystemPathsUseBackslashesAndTheLongFormOnlyWhereNeeded) {
  EXPECT_EQ(*systemPath("C:/Users/a/b.txt"), L"C:\\Users\\a\\b.txt");
  EXPECT_EQ(*systemPath("C:\\Users/a"), L"C:\\Users\\a");
  EXPECT_EQ(*systemPath("rel/x"), L"rel\\x");
  EXPECT_EQ(*systemPath("\\\\?\\C:\\x"), L"\\\\?\\C:\\x");
  EXPECT_FALSE(systemPath("C:/\xFF"));

  // 300 characters pass the plain limit of 248 on their own, so the start of each path decides its
  // form.
  std::string longTail(300, 'n');
  EXPECT_EQ(*systemPath("C:/a/./b/../" + longTail), L"\\\\?\\C:\\a\\" + std::wstring(300, L'n'));
  EXPECT_EQ(*systemPath("//server/share/" + longTail), L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'n'));
  // A relative path cannot take the long form: it stays as it is.
  EXPECT_EQ(*systemPath("rel/" + longTail), L"rel\\" + std::wstring(300, L'n'));

  // The escape \x040E ends at 'y', which is no hex digit; U+040E is the bytes D0 8E in UTF-8.
  EXPECT_EQ(*programPath(L"\\\\?\\C:\\x\\\x040Ey"), "C:/x/\xD0\x8Ey");
  EXPECT_EQ(*programPath(L"C:\\x"), "C:/x");
  EXPECT_EQ(*programPath(L"\\\\?\\UNC\\srv\\sh\\f"), "//srv/sh/f");
}

TEST(Wide, Win32ErrorsBecomeTheirErrnoAndKind) {
  struct Case {
    DWORD win;
    int err;
    ErrKind kind;
  };
  const std::vector<Case> cases = {
      {ERROR_FILE_NOT_FOUND, ENOENT, ErrKind::notFound},  {ERROR_PATH_NOT_FOUND, ENOENT, ErrKind::notFound},
      {ERROR_ALREADY_EXISTS, EEXIST, ErrKind::exists},    {ERROR_FILE_EXISTS, EEXIST, ErrKind::exists},
      {ERROR_DIR_NOT_EMPTY, ENOTEMPTY, ErrKind::exists},  {ERROR_ACCESS_DENIED, EACCES, ErrKind::refused},
      {ERROR_SHARING_VIOLATION, EBUSY, ErrKind::busy},    {ERROR_LOCK_VIOLATION, EBUSY, ErrKind::busy},
      {ERROR_CANT_ACCESS_FILE, ELOOP, ErrKind::refusedLink}, {ERROR_NOT_SUPPORTED, ENOTSUP, ErrKind::unsupported},
      {ERROR_DISK_FULL, ENOSPC, ErrKind::other},
  };
  for (const auto& c : cases) {
    Error e = winError("open", "C:/x/y", c.win);
    EXPECT_EQ(e.errnum, c.err) << c.win;
    EXPECT_EQ(e.kind, c.kind) << c.win;
    // Only the start is compared, since the reason differs: sharing and lock violations get a
    // sentence of their own, the other codes a Windows error number.
    EXPECT_EQ(e.text.rfind("open C:/x/y: ", 0), 0u) << e.text;
  }
}

}  // namespace
}  // namespace tolvi
