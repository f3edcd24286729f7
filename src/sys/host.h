// The real machine, built once when the installer starts.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/machine.h"

namespace tolvi {

// Reads the environment (envp, as main receives it) once: HOME, TMPDIR,
// LANG and the test hooks TOLVI_WORD_PROC and TOLVI_NOW. On Windows envp is
// passed over for the process's UTF-16 block, names match in any letter
// case, and home is %LOCALAPPDATA%. The rest of the
// program asks the value, never the process.
Machine hostMachine(const char* const* envp);

// The program's command line in UTF-8, its own name first and never empty:
// argv as main receives it, or the system's own copy of the line where argv
// would lose characters (argc and argv are then not looked at).
std::vector<std::string> commandLine(int argc, const char* const* argv);
// The clock for TOLVI_NOW's value fixed: the unix seconds every reading
// returns, so that an end-to-end test knows the names a run will choose.
// Empty, or not a whole positive number: the real clock.
std::function<std::time_t()> clockFrom(const std::string& fixed);

}  // namespace tolvi
