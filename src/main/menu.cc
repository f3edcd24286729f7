// The terminal menu is not built yet: it prints nothing and fails, and
// nobody can be asked to close Word.
#include "main/menu.h"

namespace tolvi {

int consoleMenu(Setup&, LineReader&, Writer&) { return 1; }
WaitFn waitWordConsole(LineReader&, Writer&) { return nullptr; }

}  // namespace tolvi
