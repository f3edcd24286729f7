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

// s without blanks, tabs, carriage returns and line feeds at either end.
inline std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n";
  size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

}  // namespace tolvi
