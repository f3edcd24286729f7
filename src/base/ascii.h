// ASCII case folding, the one copy every layer uses: tags, ids and file names
// are compared without regard to the locale.
#pragma once

#include <string>
#include <string_view>

namespace tolvi {

inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

}  // namespace tolvi
