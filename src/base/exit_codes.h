// The installer's exit codes: what scripts and management tools read, so
// their numbers never change.
#pragma once

namespace tolvi {

// Every run: the command line, the menu, and each operation of the window.
constexpr int kExitDone = 0;        // everything asked for was done (or nothing was needed)
constexpr int kExitFailed = 1;      // failed, refused or cancelled
constexpr int kExitPartly = 2;      // the add-in went in, some other part did not
constexpr int kExitBadCommand = 3;  // the command line (or the window's action) was not understood

// --status --json alone: whether the add-in needs an install (kExitDone when
// it is in place and current).
constexpr int kExitAddinMissing = 4;   // missing or unreadable
constexpr int kExitAddinOutdated = 5;  // older than the one this installer carries

}  // namespace tolvi
