// The add-in's registration and App Paths look-ups against a given registry,
// so that tests can check what Wine's registry cannot show.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "sys_windows/registry.h"

namespace tolvi::syswin {

// Office's key for add-ins loaded from a file: each value's name is an
// add-in's Id, its data the manifest's full path.
inline constexpr char kDeveloperKey[] = "Software\\Microsoft\\Office\\16.0\\WEF\\Developer";

Status registerAddinIn(const Registry& r, std::string_view id, const std::string& manifestPath);
// Removes every value under the key whose data names manifestPath; others stay.
Status unregisterAddinIn(const Registry& r, const std::string& manifestPath);
bool addinRegisteredIn(const Registry& r, std::string_view id, const std::string& manifestPath);

// The program the App Paths entry for exe names, the machine's entry first,
// when that file exists; else "".
std::string appPathIn(const Registry& r, std::string_view exe);

}  // namespace tolvi::syswin
