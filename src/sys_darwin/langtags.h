// The user's preferred language tags, as the system and LANG give them.
#pragma once

#include <string>
#include <vector>

namespace tolvi {

// The preferred languages in order, then the tag from LANG; may be empty.
std::vector<std::string> systemLangTags();
// Picks the tags out of the output of `defaults read -g AppleLanguages`.
std::vector<std::string> parseAppleLanguages(const std::string& text);

}  // namespace tolvi
