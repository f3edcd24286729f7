// One repair or restore at a time for a user: an exclusive lock on a file of
// ours below home, which the system drops when the process ends, however it
// ends (a Windows twin: LockFileEx on the same file).
#pragma once

#include <string>

#include "base/files.h"
#include "base/result.h"

namespace tolvi {

// Takes the lock on run.lock in ourFolder(home), both made (0700, 0600) when
// missing; no link on the way from home, nor at the file, is followed. Where
// that folder lies behind a link or cannot be made, the lock is taken on the
// home folder itself (on Windows, which locks no folder, through the
// folder's sharing mode). Held until the descriptor closes. An error of kind busy
// when another process holds it.
Result<UniqueFd> lockRun(const std::string& home);

}  // namespace tolvi
