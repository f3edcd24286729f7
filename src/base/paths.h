// Slash-separated paths normalised and joined lexically, the one copy every layer
// uses; nothing here looks at the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/machine.h"

namespace tolvi {

// Repeated slashes collapse, "." parts go, ".." eats the part before it (and
// stays at the front of a relative path; above the root is the root), a
// trailing slash goes. Nothing left is ".".
std::string normalPath(std::string_view path);

// The non-empty parts joined by "/" and normalised; empty when every part is.
std::string joinPath(std::string_view a, std::string_view b);

// The folder that holds path: everything before its last element, trailing
// slashes ignored; "/" for a path right below the root, "." for a bare name.
std::string dirName(std::string_view path);

// The last element, trailing slashes ignored: "/" for a path of slashes only,
// "." for an empty one.
std::string baseName(std::string_view path);

// target relative to base, both normalised first; none when one is absolute and
// the other not, or when base would have to climb out through "..".
std::optional<std::string> relPath(std::string_view base, std::string_view target);

// path as shown to the user: inside the first of m.shownRoots that holds it,
// that root's name and the rest ("~/…" on the Mac); its parts joined with
// m.shownSep.
std::string tildePath(const std::string& path, const Machine& m);
// path whole, its parts joined with m.shownSep: how a full path is shown
// (C:\\Users\\… on Windows, unchanged on the Mac).
std::string nativePath(std::string path, const Machine& m);

}  // namespace tolvi
