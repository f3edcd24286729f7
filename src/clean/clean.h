// The repair run, and the install that goes through it.
#pragma once

#include <string>
#include <vector>

#include "core/setup.h"

namespace tolvi {

int freshInstall(Setup& s, const std::vector<std::string>& sel, const WaitFn& wait);
int clean(Setup& s, bool dryRun, const WaitFn& wait);
// The reinstall's selection: always word and font, plus the extension kinds
// the selection names.
std::vector<std::string> cleanSel(const std::vector<std::string>& sel);

}  // namespace tolvi
