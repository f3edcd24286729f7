// The real machine, built once when the installer starts.
#pragma once

#include <string>
#include <vector>

#include "base/machine.h"

namespace tolvi {

// Reads the environment (envp, as main receives it) once: HOME, TMPDIR,
// LANG and the test hooks TOLVI_WORD_PROC and TOLVI_NOW. The rest of the
// program asks the value, never the process.
Machine hostMachine(const char* const* envp);

// The program's command line in UTF-8, its own name first and never empty:
// argv as main receives it, or the system's own copy of the line where argv
// would lose characters (argc and argv are then not looked at).
std::vector<std::string> commandLine(int argc, const char* const* argv);

}  // namespace tolvi
