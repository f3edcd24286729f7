// The window is not built yet: no window can be opened.
#include "gui/gui.h"

namespace tolvi {

int runGUI(Setup&) { return -1; }

}  // namespace tolvi
