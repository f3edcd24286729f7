// The numbered terminal menu and the terminal's wait until Word is closed.
#pragma once

#include "base/line_reader.h"
#include "base/writer.h"
#include "core/setup.h"

namespace tolvi {

int consoleMenu(Setup& s, LineReader& in, Writer& out);
// Asks on out until wordRunning says no (true) or the user gives up (false).
WaitFn waitWordConsole(std::function<bool()> wordRunning, LineReader& in, Writer& out);

}  // namespace tolvi
