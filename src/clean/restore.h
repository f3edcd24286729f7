// Putting a repair's backup folder back where its items came from.
#pragma once

#include <string>
#include <vector>

#include "core/setup.h"

namespace tolvi {

// The newest repair backup folder in the user's Trash (by stamp, then by the
// run number a later run of the same stamp adds), or "" when there is none.
std::string newestBackup(const std::string& home);

// Puts the backup folder at path (empty: the newest) back below the home
// folder; with dryRun only lists what would go back and what would be set
// aside. Waits for Word to close as the repair does. Returns 0 done, 1 failed
// or cancelled, 3 when path is not a repair backup folder in the user's Trash.
int restoreBackup(Setup& s, const std::string& path, bool dryRun, const WaitFn& wait);

}  // namespace tolvi
