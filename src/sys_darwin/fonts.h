// The Arabic font that the add-in's texts need: which files make it up, where
// an installed copy may lie, and how a missing file is put into place.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolvi {

// Each name is both the payload's "fonts/<name>" and the installed file's name.
inline constexpr std::array<std::string_view, 2> fonts = {
    "ScheherazadeNew-Regular.ttf",
    "ScheherazadeNew-Bold.ttf",
};

// The machine-wide fonts folder; a setting so that tests can point it elsewhere.
extern std::string systemFontDir;

// The user's home/Library/Fonts, then systemFontDir.
std::array<std::string, 2> fontDirs();

// The name without its extension, lower case: "Foo.OTF" and "foo.ttf" are
// the same font to the installer.
std::string fontKey(std::string_view name);

// An entry with file's key lies in either fonts folder; unreadable folders
// count as empty.
bool fontPresent(std::string_view file);

// Writes data as the user's fonts folder plus file, the way every installed
// file is written (writeFileSafe, within the home folder).
Status installFont(std::string_view file, std::string_view data);

}  // namespace tolvi
