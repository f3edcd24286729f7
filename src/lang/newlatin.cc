#include "lang/newlatin.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"

namespace tolvi {
namespace {

constexpr char32_t kOkina = 0x02BB, kTutuq = 0x02BC, kLeftQuote = 0x2018, kRightQuote = 0x2019;

// Bytes that start no valid sequence read as U+FFFD.
std::u32string decode(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto [r, n] = decodeRune(s, i);
    out += static_cast<char32_t>(r < 0 ? 0xfffd : r);
    i += n;
  }
  return out;
}

void encode(std::string& out, char32_t r) { appendRune(out, static_cast<long>(r)); }

bool isLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isUpper(char32_t c) { return c >= 'A' && c <= 'Z'; }
bool is(char32_t c, char want) { return c < 0x80 && lowerAscii(static_cast<char>(c)) == want; }
bool isTutuqMark(char32_t c) { return c == kTutuq || c == kRightQuote || c == '\''; }
bool isOkinaMark(char32_t c) { return c == kOkina || c == kLeftQuote || c == '\'' || c == '`'; }
bool inWord(char32_t c) {
  return isLetter(c) || c == kOkina || c == kTutuq || c == kLeftQuote || c == kRightQuote ||
         c == '\'' || c == '`';
}
bool wordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool startsWithNoCase(std::string_view s, size_t at, std::string_view want) {
  if (at + want.size() > s.size()) return false;
  for (size_t i = 0; i < want.size(); i++)
    if (lowerAscii(s[at + i]) != want[i]) return false;
  return true;
}

// An address, a path, a file name or a placeholder: such a piece is kept whole.
// A path is one from home ("~/…"), one with Windows' separator (such as
// "%TEMP%\…"), or one from the root.
bool skipPiece(std::string_view p) {
  for (std::string_view mark : {"://", "@", "%", "~/", "\\"})
    if (p.find(mark) != std::string_view::npos) return true;
  if (startsWithNoCase(p, 0, "www.") || (!p.empty() && p[0] == '/')) return true;
  static constexpr std::array<std::string_view, 13> kEndings = {
      "org", "uz", "com", "net", "ru", "io", "app", "dev", "info", "xml", "txt", "json", "zip"};
  for (size_t i = 0; i + 1 < p.size(); i++) {
    if (!(wordChar(p[i]) || p[i] == '-') || p[i + 1] != '.') continue;
    for (auto e : kEndings) {
      size_t end = i + 2 + e.size();
      if (startsWithNoCase(p, i + 2, e) && (end == p.size() || !wordChar(p[end]))) return true;
    }
  }
  return false;
}

bool foreignLetters(const std::string& l) {
  for (size_t i = 0; i < l.size(); i++) {
    char c = lowerAscii(l[i]);
    if (c == 'w') return true;
    if (c == 'c' && (i + 1 == l.size() || lowerAscii(l[i + 1]) != 'h')) return true;
  }
  return false;
}

bool keptWord(const std::string& l) {
  static constexpr std::array<std::string_view, 11> kKeep = {
      "chrome", "shift", "scheherazade", "microsoft", "bukhari", "sahih",
      "cheap",  "search", "shared",      "chromium",  "github"};
  return std::find(kKeep.begin(), kKeep.end(), lowerAscii(l)) != kKeep.end();
}

std::string filterWord(const std::u32string& w) {
  std::string letters, original;
  for (char32_t c : w) {
    if (isLetter(c)) letters += static_cast<char>(c);
    encode(original, c);
  }
  if (foreignLetters(letters) || keptWord(letters)) return original;
  return newWord(original);
}

}  // namespace

std::string newWord(std::string_view word) {
  std::u32string w = decode(word);
  std::string out;
  for (size_t i = 0; i < w.size();) {
    char32_t c = w[i];
    char32_t n = i + 1 < w.size() ? w[i + 1] : 0;
    char32_t nn = i + 2 < w.size() ? w[i + 2] : 0;
    if (is(c, 's') && isTutuqMark(n) && is(nn, 'h')) {
      encode(out, c);
      encode(out, nn);
      i += 3;
    } else if (is(c, 's') && is(n, 'h')) {
      encode(out, isUpper(c) ? 0x015E : 0x015F);
      i += 2;
    } else if (is(c, 'c') && is(n, 'h')) {
      encode(out, isUpper(c) ? 0x00C7 : 0x00E7);
      i += 2;
    } else if (is(c, 'o') && isOkinaMark(n)) {
      encode(out, isUpper(c) ? 0x00D6 : 0x00F6);
      i += 2;
    } else if (is(c, 'g') && isOkinaMark(n)) {
      encode(out, isUpper(c) ? 0x011E : 0x011F);
      i += 2;
    } else if ((c == kOkina || c == kLeftQuote) && i > 0) {
      encode(out, kTutuq);
      i += 1;
    } else {
      encode(out, c);
      i += 1;
    }
  }
  return out;
}

std::string toNewLatin(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t sp = text.find(' ', start);
    size_t end = sp == std::string_view::npos ? text.size() : sp + 1;
    std::string_view piece = text.substr(start, end - start);
    start = end;
    if (skipPiece(piece)) {
      out.append(piece);
      continue;
    }
    std::u32string cps = decode(piece);
    for (size_t i = 0; i < cps.size();) {
      if (!inWord(cps[i])) {
        encode(out, cps[i++]);
        continue;
      }
      size_t j = i;
      while (j < cps.size() && inWord(cps[j])) j++;
      out += filterWord(cps.substr(i, j - i));
      i = j;
    }
  }
  return out;
}

}  // namespace tolvi
