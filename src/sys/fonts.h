// Where an installed font may lie, and how a missing font file is put into place.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/machine.h"
#include "base/result.h"

namespace tolvi {

// The user's home/Library/Fonts (on Windows home/Microsoft/Windows/Fonts),
// then the machine-wide fonts folder.
std::array<std::string, 2> fontDirs(const Machine& m);

// The name without its extension, lower case: "Foo.OTF" and "foo.ttf" are
// the same font to the installer.
std::string fontKey(std::string_view name);

// An entry with file's key lies in either fonts folder; unreadable folders
// count as empty. In the user's folder, below home, nothing reached through a
// link counts: the folder, or a matching entry, that is a link (or lies behind
// one) is passed over and, when link is given and still empty, named there.
bool fontPresent(const Machine& m, std::string_view file, std::string* link = nullptr);

// Writes data as the user's fonts folder plus file, the way every installed
// file is written (writeFileSafe within the home folder: never through a
// link, nor over one). On Windows a file already there is never replaced
// (an error of kind exists), and the new one is registered for the user and
// made usable at once.
Status installFont(const Machine& m, std::string_view file, std::string_view data);

}  // namespace tolvi
