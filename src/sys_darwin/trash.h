// The user's Trash: what the installer takes away goes there, never lost.
#pragma once

#include <string>

#include "base/result.h"

namespace tolvi {

// home/.Trash.
std::string trashDir();

// Makes the Trash (and missing parents) with mode 0700.
Status makeTrash();

// A path in dir for name that nothing occupies: name itself, else name-2,
// name-3, …
std::string freeName(const std::string& dir, const std::string& name);

// Renames path into dir (which must exist) under name, or the next free
// variant of it; an existing entry is never replaced, even when another move
// takes the same name at the same moment. Returns the new path.
Result<std::string> moveInto(const std::string& path, const std::string& dir,
                             const std::string& name);

// moveInto the Trash.
Result<std::string> moveToTrash(const std::string& path, const std::string& name);

// Moves path (a file or a folder) into the Trash as "<stem>.<unix seconds>",
// or a free variant of it. When the Trash cannot be made or cannot take it,
// path is deleted instead, and only that deletion's failure is an error
// (a path that is not there is one).
Status trashOrDelete(const std::string& path, const std::string& stem);

}  // namespace tolvi
