// The numbered terminal menu and the terminal's wait until Word is closed.
#pragma once

#include "base/line_reader.h"
#include "base/writer.h"
#include "core/setup.h"

namespace tolvi {

int consoleMenu(Setup& s, LineReader& in, Writer& out);
WaitFn waitWordConsole(LineReader& in, Writer& out);

}  // namespace tolvi
