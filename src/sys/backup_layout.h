// A repair's backup folder as the repair and the purge write it and the
// restore and the status read it: its name in the Trash, where each item lies
// in it, Word's URL cache files as one group, and the restore's record. The
// one copy of these names.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/machine.h"

namespace tolvi {

// A backup folder's name: this, the stamp of its run (YYYYMMDD-HHMMSS), and
// "-N" for the N-th run of that stamp.
inline constexpr std::string_view kBackupPrefix = "Tolvimar-backup-";

// The backup's own top entries, never a home entry of that name: the folder
// that holds items from outside home by their absolute path (":" dropped),
inline constexpr std::string_view kOutsideDir = "_";
// and a restore's record (the folder it puts back, the places it fills).
inline constexpr std::string_view kRecordFile = "restored.txt";
// A home entry whose top name is one of those, or begins with this mark,
// lies in the backup under the mark and its name.
inline constexpr std::string_view kEscapeMark = "%";

// Word's URL cache database and the companions sqlite pairs with it: one
// group, only ever copied or moved whole. Copied in this order, the database
// last, so that a backup holding the database's copy holds the group's;
// moved so that Word's folder holds the database while any of the group is
// there (in first, out last).
inline constexpr std::string_view kCacheDb = "Cache.db";
inline constexpr std::array<std::string_view, 3> kCacheGroup = {"Cache.db-wal", "Cache.db-shm", kCacheDb};
// The response bodies' folder beside the database; in a backup the bodies
// lie beside the database's copies instead.
inline constexpr std::string_view kBodiesDir = "fsCachedData";

// The sort key of a backup folder's name: its stamp and run number; none for
// a name another program, or a person, gave.
std::optional<std::pair<std::string, unsigned long long>> backupKey(std::string_view name);

// m.backups/Tolvimar-backup-<stamp>.
std::string backupFolder(const Machine& m, const std::string& stamp);

// Every backup folder (m.backups/Tolvimar-backup-<stamp>[-N]), newest
// first: the latest stamp, then the highest run number (none counts as 1).
// Only real folders whose names have that form count; backups reached
// through a link from m.home hold none.
std::vector<std::string> backupDirsNewestFirst(const Machine& m);
// The first of those, or "" when there is none.
std::string newestBackupDir(const Machine& m);

// dir holds something other than folders (an item, or a record), or a
// folder in it cannot be read. Links are not followed.
bool holdsItems(const std::string& dir);
// The backup folders that hold something, newest first.
std::vector<std::string> backupsWithItems(const Machine& m);

// Word's caches folder, where Cache.db lies, relative to home; the purge's
// copies lie at the same place in a backup.
std::string cacheFolderRel(const std::string& home);

// Where path lands in backup: its place below home (under the mark when its
// top name is reserved), or below "_" by its absolute path without ":" when
// it lies outside home.
std::string backupPlace(const std::string& path, const std::string& home, const std::string& backup);

// The home-relative name of the item a backup's top entry holds; none for
// the backup's own entries.
std::optional<std::string> homeNameOf(std::string_view topName);

}  // namespace tolvi
