/*
 * Turns component names as a user may type them into ids, and a list of ids into the set to act
 * on. Both functions clean each name with trimLower, but validComponents refuses the whole text
 * over one unknown name, while pickSet passes over it.
 */
#include "components/selection.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/ascii.h"

namespace tolvi {
namespace {

// s without white space at either end, in lower case.
std::string trimLower(std::string s) {
  const char* ws = " \t\n\r\f\v";
  size_t b = s.find_first_not_of(ws);
  // Blank input has to leave here, as substr would throw on npos.
  if (b == std::string::npos) return "";
  return lowerAscii(std::string_view(s).substr(b, s.find_last_not_of(ws) - b + 1));
}

}  // namespace

std::optional<std::vector<std::string>> validComponents(const std::string& text) {
  static constexpr std::array<std::string_view, 7> kIds = {"word",    "font", "chrome", "edge",
                                                           "firefox", "ext",  "ffext"};
  std::vector<std::string> ids;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string piece = trimLower(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                             : comma - start));
    if (!piece.empty()) {
      if (std::find(kIds.begin(), kIds.end(), piece) == kIds.end()) return std::nullopt;
      ids.push_back(piece);
    }
    if (comma == std::string::npos) break;
    // After a trailing comma start equals text.size(), which substr still accepts; the empty piece
    // is then skipped.
    start = comma + 1;
  }
  if (ids.empty()) return std::nullopt;
  return ids;
}

std::set<std::string> pickSet(const std::vector<std::string>& sel) {
  // The default replaces only an empty list: a list of nothing but unknown names gives an empty
  // set.
  std::vector<std::string> ids = sel.empty() ? std::vector<std::string>{"word", "font"} : sel;
  std::set<std::string> set;
  for (const auto& raw : ids) {
    std::string id = trimLower(raw);
    if (id == "word" || id == "font") {
      set.insert(id);
    } else if (id == "chrome" || id == "edge" || id == "ext") {
      // chrome and edge share one extension kind, so picking both gives chrome, edge and a single
      // ext.
      set.insert("ext");
      set.insert(id);
    } else if (id == "firefox" || id == "ffext") {
      set.insert("ffext");
      set.insert(id);
    }
  }
  return set;
}

}  // namespace tolvi
