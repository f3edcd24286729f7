// Folder listings and removals without following a junction or a link.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "base/result.h"

namespace tolvi::syswin {

// Calls each(name, attributes) for every entry of dir but "." and "..";
// false when dir cannot be listed. each returns false to stop.
bool listDir(const std::string& dir, const std::function<bool(const std::string&, DWORD)>& each);

// The entry's attributes; INVALID_FILE_ATTRIBUTES when there is none.
DWORD attributesOf(const std::string& path);

// Deletes path and, for a folder, all it holds. A reparse point inside
// (junction, link) is removed itself and never entered. The first failure is
// the error; a missing path is one (ENOENT).
Status removeTree(const std::string& path);

}  // namespace tolvi::syswin
