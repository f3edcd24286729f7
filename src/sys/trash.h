// The user's Trash: what the installer takes away goes there, never lost.
#pragma once

#include <string>

#include "base/machine.h"
#include "base/result.h"

namespace tolvi {

// home/.Trash. On Windows, whose Recycle Bin has no path of ours, the folder
// the repair's backups go into: home/Temp, %TEMP%'s own place below
// %LOCALAPPDATA%.
std::string trashPath(const std::string& home);

// Makes the Trash (and missing parents) with mode 0700; a Trash that is a
// link (or lies behind one below home) is an error.
Status makeTrash(const std::string& home);

// The n-th candidate name for name: name itself for n < 2, else name-n,
// its stem cut (at a character boundary, the "-n" kept) so that it stays
// within the 255-byte name limit.
std::string freeNameVariant(const std::string& name, int n);

// A path in dir for name that nothing occupies: name itself, else name-2,
// name-3, … (see freeNameVariant)
std::string freeName(const std::string& dir, const std::string& name);

// Renames path into dir (which must exist) under name, or the next free
// variant of it; an existing entry is never replaced, even when another move
// takes the same name at the same moment. Returns the new path.
Result<std::string> moveInto(const std::string& path, const std::string& dir,
                             const std::string& name);

// moveInto the Trash; a Trash that is a link is an error.
Result<std::string> moveToTrash(const std::string& home, const std::string& path,
                                const std::string& name);

// Moves path (a file or a folder) into the Trash as "<stem>.<unix seconds>"
// (the machine's clock), or a free variant of it. When the Trash cannot be
// made or cannot take it, path is deleted instead, and only that deletion's
// failure is an error (a path that is not there is one). A link on the way to
// path (path itself too) or to the Trash is an error and nothing is moved or
// deleted; so is a path outside the home. On Windows path goes to the Recycle
// Bin (undoable, without a word to the user; the shell deletes it where the
// volume has none) under its own name, and a path the shell cannot take is
// deleted without entering any junction or link inside it.
Status trashOrDelete(const Machine& m, const std::string& path, const std::string& stem);

}  // namespace tolvi
