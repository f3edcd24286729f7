// The folders where Word keeps traces of a sideloaded add-in, and where the
// repair puts what it takes away.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvi {

struct CleanRoot {
  std::string dir;                // absolute path of a searched folder
  bool wef = false;               // Office web-extension data: small files are read too
  std::vector<std::string> skip;  // subfolder names never entered, any case
};

// The name of a backup folder before the stamp of its run.
inline constexpr std::string_view kBackupPrefix = "Tolvimar-backup-";

struct CleanPlaces {
  std::string home;
  std::string backup;  // home/.Trash/Tolvimar-backup-<stamp>
  std::vector<CleanRoot> roots;
};

// stamp: the run's local time as YYYYMMDD-HHMMSS.
CleanPlaces cleanPlaces(const std::string& stamp);

// The newest backup folder (home/.Trash/Tolvimar-backup-<stamp>[-N]): the
// latest stamp, then the highest run number of that stamp (none counts as 1).
// Only real folders whose names have that form count; a linked Trash holds
// none. Empty when there is none.
std::string newestBackupDir(const std::string& home);
// All such folders, newest first in that order.
std::vector<std::string> backupDirsNewestFirst(const std::string& home);

// Word's WebKit network cache, which the install clears of the site's responses.
std::string wordNetworkCache();

// Word's own URL cache database (Cache.db) in its caches folder.
std::string wordCacheDb();

// The folder for the user's private scratch files: TMPDIR when it names one,
// else the per-user temporary folder on a Mac, /tmp elsewhere.
std::string scratchRoot();

}  // namespace tolvi
