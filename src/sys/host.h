// The real machine, built once when the installer starts.
#pragma once

#include "base/machine.h"

namespace tolvi {

// Reads the environment (envp, as main receives it) once: HOME, TMPDIR,
// LANG and the test hooks TOLVI_WORD_PROC and TOLVI_NOW. The rest of the
// program asks the value, never the process.
Machine hostMachine(const char* const* envp);

}  // namespace tolvi
