// The install and uninstall drivers.
#pragma once

#include <string>
#include <vector>

#include "core/setup.h"

namespace tolvi {

// Exit codes (base/exit_codes.h): kExitDone, kExitFailed (an error or
// refused), kExitPartly.
int installSel(Setup& s, const std::vector<std::string>& sel);
int uninstallSel(Setup& s, const std::vector<std::string>& sel);
// uninstallSel with the driver's default selection.
int uninstall(Setup& s);

}  // namespace tolvi
