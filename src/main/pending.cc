// Actions that are not built yet: each prints nothing and fails.
#include "clean/clean.h"
#include "gui/gui.h"
#include "main/menu.h"

namespace tolvi {

int clean(Setup&, bool, const WaitFn&) { return 1; }
int runGUI(Setup&) { return -1; }
int consoleMenu(Setup&, LineReader&, Writer&) { return 1; }
WaitFn waitWordConsole(LineReader&, Writer&) { return nullptr; }

}  // namespace tolvi
