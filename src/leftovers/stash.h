// The repair's backup: what it takes out of Word's folders is moved, never
// deleted, into one dated folder in the user's Trash.
#pragma once

#include <string>

#include "base/result.h"

namespace tolvi {

// Makes this run's own backup folder: base itself, or base-2, base-3, … when
// another run (the same second, or the hour the clock repeats) has that name,
// made exclusively with 0700 so that no two runs ever share one. The Trash is
// made when missing; a Trash that is a link is an error. Returns the path.
Result<std::string> reserveBackup(const std::string& base, const std::string& home);

// Renames path to its place in backup (backupPlace), making the folders on
// the way (0700).
// Nothing already in the backup is replaced: a taken name becomes name-2, name-3, …
// A link on the way from home to path's folder, or from backup down to the
// target's, is an error (its `link` set) and nothing moves. Returns where
// path went.
Result<std::string> stash(const std::string& path, const std::string& home,
                          const std::string& backup);

// Removes the folders below backup that hold nothing (those a failed move
// made on its way), then backup itself if it is empty. True when backup is
// gone: nothing was kept in it.
bool dropIfEmpty(const std::string& backup);

// After stash: a WebKit origin folder's parent that the move left empty goes too.
void afterStash(const std::string& path);

}  // namespace tolvi
