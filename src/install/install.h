// The install and uninstall drivers.
#pragma once

#include <string>
#include <vector>

#include "core/setup.h"

namespace tolvi {

// Exit codes: 0 done, 1 error or refused, 2 partly done.
int installSel(Setup& s, const std::vector<std::string>& sel);
int uninstallSel(Setup& s, const std::vector<std::string>& sel);
// uninstallSel with the driver's default selection.
int uninstall(Setup& s);

}  // namespace tolvi
