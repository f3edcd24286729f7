#include "sys/langtags.h"

namespace tolvi {
namespace {
bool asciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool asciiAlnum(char c) { return asciiLetter(c) || (c >= '0' && c <= '9'); }
}  // namespace

// Either a quoted run of non-quote characters, or a bare tag of two or three
// letters followed by "-subtag" parts; scanned left to right like a regex.
std::vector<std::string> parseAppleLanguages(const std::string& s) {
  std::vector<std::string> tags;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '"') {
      size_t close = s.find('"', i + 1);
      if (close != std::string::npos && close > i + 1) {
        tags.push_back(s.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
    } else if (asciiLetter(s[i])) {
      size_t n = 0;
      while (i + n < s.size() && n < 3 && asciiLetter(s[i + n])) n++;
      if (n >= 2) {
        size_t end = i + n;
        while (end + 1 < s.size() && s[end] == '-' && asciiAlnum(s[end + 1])) {
          end++;
          while (end < s.size() && asciiAlnum(s[end])) end++;
        }
        tags.push_back(s.substr(i, end - i));
        i = end;
        continue;
      }
    }
    i++;
  }
  return tags;
}

void appendLangTag(std::vector<std::string>& tags, const std::string& lang) {
  if (!lang.empty()) tags.push_back(lang.substr(0, lang.find('.')));
}

}  // namespace tolvi
