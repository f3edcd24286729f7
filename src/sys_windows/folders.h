// The user's folders on Windows as the installer uses them. Home is the
// user's profile folder (%USERPROFILE%), which holds both the local
// application data and, by default, the temporary folder, so that every path
// of ours is checked from one root.
#pragma once

#include <string>

#include "base/paths.h"

namespace tolvi {

// home/AppData/Local: %LOCALAPPDATA% where Windows keeps it by default.
inline std::string localAppData(const std::string& home) { return joinPath(home, "AppData/Local"); }

}  // namespace tolvi
