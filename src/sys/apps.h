// Where an application the installer works with is installed.
#pragma once

#include <string>
#include <string_view>

#include "base/machine.h"

namespace tolvi {

// The application: on a Mac the bundle in the machine's Applications folder
// or else in home/Applications; on Windows the program its App Paths entry
// for exe names (the machine's, then the user's), when that file exists.
// Empty when none is found.
std::string findApp(const Machine& m, std::string_view bundle, std::string_view exe);

}  // namespace tolvi
