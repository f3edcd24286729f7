// Actions that are not built yet: each prints nothing and fails.
#include "clean/clean.h"
#include "core/status.h"
#include "core/update.h"
#include "gui/gui.h"
#include "install/install.h"
#include "main/menu.h"

namespace tolvi {

int clean(Setup&, bool, const WaitFn&) { return 1; }
int runGUI(Setup&) { return -1; }
int consoleMenu(Setup&, LineReader&, Writer&) { return 1; }
WaitFn waitWordConsole(LineReader&, Writer&) { return nullptr; }

}  // namespace tolvi
