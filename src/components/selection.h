// Component ids, the user's list of them, and the set of things to act on.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tolvi {

// The --components text as a list of ids, or nullopt when it names anything
// unknown or nothing at all. Duplicates and order stay.
std::optional<std::vector<std::string>> validComponents(const std::string& text);

// The ids and extension kinds ("ext", "ffext") a selection acts on; an empty
// selection means word and font.
std::set<std::string> pickSet(const std::vector<std::string>& sel);

}  // namespace tolvi
