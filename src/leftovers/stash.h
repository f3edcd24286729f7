// The repair's backup: what it takes out of Word's folders is moved, never
// deleted, into one dated folder in the user's Trash.
#pragma once

#include <string>

#include "base/result.h"

namespace tolvi {

// Where path lands in the backup: its place below home, or below "_" by its
// absolute path (without ":") when it lies outside home.
std::string stashTarget(const std::string& path, const std::string& home,
                        const std::string& backup);

// Renames path to its place in backup, making the folders on the way (0700).
// Nothing already in the backup is replaced: a taken name becomes name-2, name-3, …
Status stash(const std::string& path, const std::string& home, const std::string& backup);

// After stash: a WebKit origin folder's parent that the move left empty goes too.
void afterStash(const std::string& path);

// path as shown to the user: "~/…" inside home, else unchanged.
std::string pretty(const std::string& path, const std::string& home);

}  // namespace tolvi
