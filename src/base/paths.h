// Slash-separated paths cleaned and joined lexically, the one copy every layer
// uses; nothing here looks at the file system.
#pragma once

#include <string>
#include <string_view>

namespace tolvi {

// Repeated slashes collapse, "." parts go, ".." eats the part before it (and
// stays at the front of a relative path; above the root is the root), a
// trailing slash goes. Nothing left is ".".
std::string cleanPath(std::string_view path);

// The non-empty parts joined by "/" and cleaned; empty when every part is.
std::string joinPath(std::string_view a, std::string_view b);

// The last element, trailing slashes ignored: "/" for a path of slashes only,
// "." for an empty one.
std::string baseName(std::string_view path);

}  // namespace tolvi
