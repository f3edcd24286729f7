// UTF-8 decoding and encoding, the one copy every layer uses.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tolvi {

// The code point starting at s[i] and its length in bytes; -1 and 1 where no
// valid sequence starts (a stray byte, an overlong form, a surrogate, a cut-off
// sequence). i must be below s.size().
std::pair<long, size_t> decodeRune(std::string_view s, size_t i = 0);

// The code point that ends s (non-empty) and its length; -1 and 1 when the
// last bytes are not one valid sequence.
std::pair<long, size_t> decodeLastRune(std::string_view s);

// Appends r in UTF-8; anything that is no code point becomes U+FFFD.
void appendRune(std::string& out, long r);

}  // namespace tolvi
