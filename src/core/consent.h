// macOS guards other apps' containers: from macOS 14 it asks the user before
// the installer may enter Word's, and a refusal reaches us as a bare EPERM
// (or EACCES), an error of kind refused. This turns such a failure into words
// the user can act on.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace tolvi {

// The line that says macOS refused access to the app container holding path,
// and where the user allows it; nothing when err is not of kind refused or
// path lies outside every app container of home.
std::optional<std::string> consentLine(const std::string& home, const Error& err,
                                       const std::string& path);

}  // namespace tolvi
