/*
 * Converts between UTF-8 bytes and code points, six bits to each continuation byte. decodeLastRune
 * only finds where the last sequence may start and leaves the judging to decodeRune.
 */
#include "base/utf8.h"

namespace tolvi {

std::pair<long, size_t> decodeRune(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1};
  size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
  if (n == 0 || c > 0xf4 || i + n > s.size()) return {-1, 1};
  // Keeps the payload bits of the first byte. For E2 9C 93, n is 3 and the mask 0x0f, so r goes
  // from 2 to 0x9c to 0x2713.
  long r = c & (0x7f >> n);
  for (size_t k = 1; k < n; k++) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xc0) != 0x80) return {-1, 1};
    r = (r << 6) | (cc & 0x3f);
  }
  // Indexed by n: the lowest code point that needs n bytes. C0 AF decodes to 0x2f, below 0x80, and
  // is refused as overlong.
  static const long kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (r < kMin[n] || r > 0x10ffff || (r >= 0xd800 && r <= 0xdfff)) return {-1, 1};
  return {r, n};
}

std::pair<long, size_t> decodeLastRune(std::string_view s) {
  size_t start = s.size() - 1;
  // A sequence is at most four bytes: look back over at most three continuations.
  while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80)
    start--;
  auto [r, n] = decodeRune(s, start);
  // A valid character that stops short of the end, such as "a" before a stray 9C, does not count.
  if (r < 0 || start + n != s.size()) return {-1, 1};
  return {r, n};
}

void appendRune(std::string& out, long r) {
  if (r < 0 || r > 0x10ffff || (r >= 0xd800 && r <= 0xdfff)) r = 0xfffd;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xc0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3f));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xe0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (r & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (r & 0x3f));
  }
}

}  // namespace tolvi
