// Putting a repair's backup folder back where its items came from.
#pragma once

#include <string>
#include <vector>

#include "core/setup.h"

namespace tolvi {

// The newest backup folder in m.backups that holds anything (by
// stamp, then by the run number a later run of the same stamp adds), or ""
// when there is none.
std::string newestBackup(const Machine& m);

// Puts the backup folder at path back below the home folder; what stands in
// the way, and what a restore of that folder put in place, goes into a new
// backup folder whose restore undoes this one. With path empty: the newest
// backup, or, when that is the folder of a restore that was stopped, the
// rest of that restore. With dryRun only lists, in the lines a real run
// prints. Waits for Word to close as the repair does, and runs only while no
// other repair or restore does. Returns 0 done, 1 failed, cancelled or
// another run busy, 3 when path is not a repair backup folder in the user's
// Trash.
int restoreBackup(Setup& s, const std::string& path, bool dryRun, const WaitFn& wait);

}  // namespace tolvi
