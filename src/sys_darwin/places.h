// Where Word keeps its caches, and where the repair puts what it takes away.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/machine.h"

namespace tolvi {

// The name of a backup folder before the stamp of its run.
inline constexpr std::string_view kBackupPrefix = "Tolvimar-backup-";

// home/.Trash/Tolvimar-backup-<stamp>, stamp being a run's local time as
// YYYYMMDD-HHMMSS.
std::string backupFolder(const std::string& home, const std::string& stamp);

// The newest backup folder (home/.Trash/Tolvimar-backup-<stamp>[-N]): the
// latest stamp, then the highest run number of that stamp (none counts as 1).
// Only real folders whose names have that form count; a linked Trash holds
// none. Empty when there is none.
std::string newestBackupDir(const std::string& home);
// All such folders, newest first in that order.
std::vector<std::string> backupDirsNewestFirst(const std::string& home);

// Word's WebKit network cache, which the install clears of the site's responses.
std::string wordNetworkCache(const std::string& home);

// Word's own URL cache database (Cache.db) in its caches folder.
std::string wordCacheDb(const std::string& home);

// Office's separate web-view host's Library folder, where it keeps WebKit
// data of its own.
std::string webHostLibrary(const std::string& home);

// The folder for the user's private scratch files: TMPDIR when it names one,
// else the per-user temporary folder on a Mac, /tmp elsewhere.
std::string scratchRoot(const Machine& m);

}  // namespace tolvi
