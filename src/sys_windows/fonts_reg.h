// The per-user font registration, against a given registry for tests.
#pragma once

#include <string>
#include <string_view>

#include "base/machine.h"
#include "base/result.h"
#include "sys_windows/registry.h"

namespace tolvi::syswin {

// Where Windows finds the fonts of a user: value name -> the file's full path.
inline constexpr char kFontsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// "Scheherazade New Regular (TrueType)" for ScheherazadeNew-Regular.ttf, and
// so on; another file: its stem and " (TrueType)".
std::string fontValueName(std::string_view file);

// installFont with r in place of the system's registry.
Status installFontWith(const Registry& r, const Machine& m, std::string_view file, std::string_view data);

}  // namespace tolvi::syswin
