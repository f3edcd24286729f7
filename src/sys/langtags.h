// The user's preferred language tags, as the system and LANG give them.
#pragma once

#include <string>
#include <vector>

namespace tolvi {

// The preferred languages in order (on Windows the user's preferred UI
// languages), then the tag from lang (the LANG the
// installer was started with); may be empty.
std::vector<std::string> systemLangTags(const std::string& lang);
// Picks the tags out of the output of `defaults read -g AppleLanguages`.
std::vector<std::string> parseAppleLanguages(const std::string& text);
// Appends the tag of lang (a LANG value: its part before any "."), when set.
void appendLangTag(std::vector<std::string>& tags, const std::string& lang);

}  // namespace tolvi
