// Whole-file reads and writes below every layer that installs something, so
// the system layer and the setup record write files the same way, and the
// few single-entry operations the layers above need. Implemented by each
// platform part of base (base_darwin, base_windows). Descriptors are ints;
// errors carry POSIX errno values and name the operation and the path.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvi {

// Permission bits in POSIX form (0644, 0755); a system without them keeps
// what it can.
using FileMode = unsigned;

// An open descriptor that closes itself.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// What an entry is, never what a link at it names.
enum class EntryKind { none, file, folder, link, other };

struct EntryInfo {
  EntryKind kind = EntryKind::none;
  unsigned long long size = 0;  // a file's bytes
  // The entry's identity: two names with the same pair name one entry.
  unsigned long long device = 0, inode = 0;
  bool mine = false;  // owned by the user this process runs as
};

// What is at path, a link never followed: kind none (no error) when nothing
// is there (ENOENT); else an error naming "lstat" and path (ENOTDIR: a file on the way).
Result<EntryInfo> entryInfo(const std::string& path);
// entryInfo of name in the open folder dirFd; path names it in errors.
Result<EntryInfo> entryInfoAt(int dirFd, const std::string& name, const std::string& path);
// entryInfo of what the descriptor fd has open; path names it in errors.
Result<EntryInfo> openInfo(int fd, const std::string& path);

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::none;  // as entryInfoAt gives it; none: gone meanwhile
};
// The entries of the folder path, "." and ".." left out, in no set order;
// path itself may be reached through a link. An error names "opendir" and path.
Result<std::vector<DirEntry>> listDir(const std::string& path);
// listDir of the open folder dirFd, which stays open and unmoved; path names it in errors.
Result<std::vector<DirEntry>> listDirAt(int dirFd, const std::string& path);

// Removes the file (or the link itself) at path; an error names "unlink" and path.
Status removeFile(const std::string& path);
// Removes the folder at path if it is empty (else ENOTEMPTY or EEXIST); an error names "rmdir" and path.
Status removeEmptyDir(const std::string& path);
// removeFile (folder false) or removeEmptyDir (folder true) of name in the open folder dirFd.
Status removeAt(int dirFd, const std::string& name, bool folder, const std::string& path);
// Makes the one folder path with mode (umask ignored); any entry there, a
// link included, is an error EEXIST and is left alone.
Status makeDir(const std::string& path, FileMode mode);
// Makes a new folder 0700 named prefix and six random characters, never over
// an entry already there; its path. An error names "mkdtemp" and the name tried.
Result<std::string> makeFreshDir(const std::string& prefix);
// The absolute path of path with every link and "." or ".." resolved; it must exist.
Result<std::string> realPath(const std::string& path);

// Opens the regular file name in the open folder dirFd to read, a link there
// never followed (ELOOP) and never blocking: anything but a regular file is an error.
Result<UniqueFd> openFileAt(int dirFd, const std::string& name, const std::string& path);
// Opens the regular file path to read from its start and append to, made
// with mode when missing, never through a link at path: anything else there is an error.
Result<UniqueFd> openAppend(const std::string& path, FileMode mode);
// The next at most n bytes of fd into buf, waiting until some come: 0 at the
// end; an interrupted read is retried. An error names "read" and path.
Result<size_t> readFd(int fd, char* buf, size_t n, const std::string& path);
// Writes all of data to fd, retrying where interrupted; an error names "write" and path.
Status writeFd(int fd, std::string_view data, const std::string& path);
// Takes an exclusive lock on the open file or folder fd without waiting,
// held until fd closes; false when another descriptor holds one.
bool tryLock(int fd);
// Cuts the file open at fd to its first size bytes; an error names "truncate" and path.
Status truncateFd(int fd, unsigned long long size, const std::string& path);
// Puts what was written to fd on the disk itself; an error names "sync" and path.
Status syncFd(int fd, const std::string& path);

// No file is read past this, the same cap as a download.
inline constexpr size_t kMaxRead = size_t{64} << 20;

// The bytes of a regular file of at most cap bytes. Opened without blocking,
// so a pipe, a device or a socket at path is an error and never a hang; a
// larger file is an error, not cut.
Result<std::string> readFileBounded(const std::string& path, size_t cap = kMaxRead);
// readFileBounded with the download cap: every whole-file read is bounded.
inline Result<std::string> readFile(const std::string& path) { return readFileBounded(path); }
// readFileBounded of path below root, reached without following a link on
// any part below root, path itself included: a link met is an error as
// checkNoLinks gives it (kind refusedLink, `link` naming it).
Result<std::string> readFileBelow(const std::string& path, const std::string& root,
                                  size_t cap = kMaxRead);

// Makes dir and any missing parents with mode (umask ignored); an existing
// folder is left as it is. Works part by part without recursion.
Status makeDirs(const std::string& dir, FileMode mode);

// An error naming dir and root when dir's real path (or, while it is missing, that of
// its nearest existing parent) lies outside the real path of root.
Status checkWithin(const std::string& dir, const std::string& root);

// An error when path, or any folder on the way to it from root (root itself
// not included), is a symbolic link: its `link` names the first one, errno
// ELOOP, kind refusedLink. Parts that do not exist yet pass. path must lie
// below root; a path elsewhere is an error of kind outsideHome. Checked right
// before acting on path.
Status checkNoLinks(const std::string& path, const std::string& root);
// The error checkNoLinks gives for the link at path.
Error linkError(const std::string& path);

// Replaces the file at path as a whole. The parent folders are made 0755;
// the data goes to a fresh name beside path, created exclusively and never
// through a link, given mode (umask ignored), flushed to disk and renamed
// over path; then the folder is flushed. The fresh file never stays behind.
// With within set, path must lie below it, and a link on any part from within
// down to path (path itself too) is refused as checkNoLinks refuses it, before
// the folders are made and again before the write.
Status writeFileSafe(const std::string& path, std::string_view data, FileMode mode,
                     const std::string& within = "");

// writeFileSafe for the contents of the regular file from, streamed so that a
// large file is never held in memory. A link at from is not followed.
Status copyFileSafe(const std::string& from, const std::string& to, FileMode mode,
                    const std::string& within = "");

// copyFileSafe of the regular file name in the folder fromDir (a link there
// is not followed) to a new file: an entry already at to is never replaced,
// and the copy then fails with errno EEXIST.
Status copyFileNew(int fromDir, const std::string& name, const std::string& to, FileMode mode,
                   const std::string& within = "");

// The one move of the installer: renames from in fromDir to to in toDir
// unless an entry is there already (then an error with errno EEXIST); nothing
// is ever replaced. Where the file system lacks the exclusive rename (it
// fails with EINVAL, ENOTSUP, EOPNOTSUPP or ENOSYS) a file gets a hard link
// at to and loses its old name, and a folder (or a file that cannot be
// linked) is renamed after a look at to, the small race accepted. toPath
// names the target in the error.
Status renameNew(int fromDir, const std::string& from, int toDir, const std::string& to,
                 const std::string& toPath);
// renameNew of two paths; the error names both.
Status renameNew(const std::string& from, const std::string& to);

// The system calls renameNew is made of that differ by file system, so that a
// test can be a file system without the exclusive rename or hard links.
struct RenameCalls {
  std::function<int(int fromDir, const char* from, int toDir, const char* to)> exclusive;
  std::function<int(int fromDir, const char* from, int toDir, const char* to)> link;
};
// The system's own: renameAtExclusive and linkat.
const RenameCalls& systemRenameCalls();
// renameNew with calls in place of the system's.
Status renameNewWith(const RenameCalls& calls, int fromDir, const std::string& from, int toDir,
                     const std::string& to, const std::string& toPath);

// Removes what an interrupted writeFileSafe of path left beside it (its fresh
// files); one that another run is still writing stays.
void removeStaleTemps(const std::string& path);
// removeStaleTemps for the name base in the open folder dirFd.
void removeStaleTempsAt(int dirFd, const std::string& base);


// Opens the folder that holds the open folder dirFd (its ".."); path names dirFd in errors.
Result<UniqueFd> openParentDir(int dirFd, const std::string& path);

// Opens the folder rel below root one part at a time: root itself may be
// reached through a link, no part of rel is. On failure the error carries the
// errno (ELOOP or ENOTDIR where a part is a link) and, when stoppedAt is
// given, the path of the part that stopped the walk goes there.
Result<UniqueFd> openDirBelow(const std::string& root, const std::string& rel,
                              std::string* stoppedAt = nullptr);
// openDirBelow from the open folder dirFd: no part of rel is a link.
Result<UniqueFd> openDirAt(int dirFd, const std::string& rel);
// Opens the folder dir, which lies below root (or is root), without following
// a link on any part below root; a link met is an error as checkNoLinks gives
// it (kind refusedLink, `link` naming it), a dir elsewhere one of kind
// outsideHome.
Result<UniqueFd> openDirNoLinks(const std::string& dir, const std::string& root);

// Swaps the entries at a and b (both must exist) in one step, so that each
// name always names one of the two. An error of kind unsupported (errno
// EINVAL, ENOTSUP, EOPNOTSUPP or ENOSYS) means the file system cannot do it.
Status exchangePaths(const std::string& a, const std::string& b);

// Flushes a folder's entries (a rename into it) to disk; errors are ignored.
void syncDir(const std::string& dir);

}  // namespace tolvi
