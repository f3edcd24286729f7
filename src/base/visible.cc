/*
 * Copies text by whole UTF-8 characters and writes control characters and invalid bytes as
 * backslash escapes.
 */
#include "base/visible.h"

#include "base/utf8.h"

namespace tolvi {
namespace {

void hexByte(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A byte that starts no UTF-8 character would reach the terminal raw.
      auto [rune, len] = decodeRune(text, i);
      // decodeRune gives length 1 for invalid input, so one byte is escaped and the next is tried
      // afresh: ED A0 80 becomes three escapes.
      if (rune < 0) hexByte(out, c);
      else out.append(text.substr(i, len));
      i += len;
      continue;
    }
    if (c >= 0x20 && c != 0x7f) out += text[i];
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else hexByte(out, c);
    i++;
  }
  return out;
}

}  // namespace tolvi
