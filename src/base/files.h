// Whole-file reads and writes below every layer that installs something, so
// the system layer and the setup record write files the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/result.h"

namespace tolvi {

// No file is read past this, the same cap as a download.
inline constexpr size_t kMaxRead = size_t{64} << 20;

// The bytes of a regular file of at most cap bytes. Opened without blocking,
// so a pipe, a device or a socket at path is an error and never a hang; a
// larger file is an error, not cut.
Result<std::string> readFileBounded(const std::string& path, size_t cap = kMaxRead);
// readFileBounded with the download cap: every whole-file read is bounded.
inline Result<std::string> readFile(const std::string& path) { return readFileBounded(path); }

// Makes dir and any missing parents with mode (umask ignored); an existing
// folder is left as it is. Works part by part without recursion.
Status makeDirs(const std::string& dir, mode_t mode);

// An error naming dir when its real path (or, while it is missing, that of
// its nearest existing parent) lies outside the real path of root.
Status checkWithin(const std::string& dir, const std::string& root);

// An error when path, or any folder on the way to it from root (root itself
// not included), is a symbolic link: its `link` names the first one, errno
// ELOOP. Parts that do not exist yet pass. path must lie below root; a path
// elsewhere is an error too. Checked right before acting on path.
Status checkNoLinks(const std::string& path, const std::string& root);

// Replaces the file at path as a whole. The parent folders are made 0755;
// the data goes to a fresh name beside path, created exclusively and never
// through a link, given mode (umask ignored), flushed to disk and renamed
// over path; then the folder is flushed. The fresh file never stays behind.
// With within set, a folder that lies outside it (links resolved) is refused.
Status writeFileSafe(const std::string& path, std::string_view data, mode_t mode,
                     const std::string& within = "");

// writeFileSafe for the contents of the regular file from, streamed so that a
// large file is never held in memory. A link at from is not followed.
Status copyFileSafe(const std::string& from, const std::string& to, mode_t mode,
                    const std::string& within = "");

// Removes what an interrupted writeFileSafe of path left beside it (its fresh
// files); one that another run is still writing stays.
void removeStaleTemps(const std::string& path);

// Swaps the entries at a and b (both must exist) in one step, so that each
// name always names one of the two. An error whose errno is EINVAL, ENOTSUP
// or ENOSYS (kept in `unsupported`) means the file system cannot do it.
struct SwapResult {
  Status err;
  bool unsupported = false;
};
SwapResult exchangePaths(const std::string& a, const std::string& b);

// Flushes a folder's entries (a rename into it) to disk; errors are ignored.
void syncDir(const std::string& dir);

}  // namespace tolvi
