// The window.
#pragma once

#include "core/setup.h"

namespace tolvi {

// The window's result once closed; negative when no window could be opened.
int runGUI(Setup& s);

}  // namespace tolvi
