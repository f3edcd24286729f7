#include "base/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/crash_point.h"
#include "base/os.h"
#include "base/paths.h"

namespace tolvi {

ErrKind errnoKind(int err) {
  // Not a switch: ENOTEMPTY is EEXIST on some systems.
  if (err == ENOENT) return ErrKind::notFound;
  if (err == EEXIST || err == ENOTEMPTY) return ErrKind::exists;
  if (err == EACCES || err == EPERM) return ErrKind::refused;
  if (err == ELOOP) return ErrKind::refusedLink;
  if (err == ETIMEDOUT) return ErrKind::timedOut;
  if (err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS) return ErrKind::unsupported;
  return ErrKind::other;
}

Error sysError(const std::string& op, const std::string& path, int err) {
  Error e{op + " " + path + ": " + std::strerror(err), errnoKind(err)};
  e.errnum = err;
  return e;
}

namespace {

// Closes the descriptor when the scope ends, keeping errno.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd < 0) return;
    int saved = errno;
    close(fd);
    errno = saved;
  }
};

// path without its trailing slashes; "/" stays.
std::string trimSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder that holds path, and the name inside it.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

Result<std::string> realPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return sysError("realpath", path, errno);
  return std::string(buf);
}

// Writes all of data to fd; name is for the error text.
Status writeAll(int fd, std::string_view data, const std::string& name) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sysError("write", name, errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return std::nullopt;
}

// Data on the disk itself, not only in a drive's cache.
int syncFd(int fd) { return fullSync(fd); }

constexpr size_t kSuffixLen = 8;
constexpr std::string_view kTmpMark = ".tmp-";

bool suffixChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A name writeVia gives the fresh file for base: base.tmp-XXXXXXXX.
bool tmpNameOf(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + kTmpMark.size() + kSuffixLen) return false;
  if (!name.starts_with(base) || name.substr(base.size(), kTmpMark.size()) != kTmpMark) return false;
  for (char c : name.substr(base.size() + kTmpMark.size()))
    if (!suffixChar(c)) return false;
  return true;
}

// Removes the fresh files that runs stopped before their rename left for base
// in the folder dfd. A writer holds a lock on its fresh file until the rename,
// and a stopped process holds none, so a file still being written stays.
void sweepTemps(int dfd, const std::string& base) {
  int lfd = dup(dfd);
  if (lfd < 0) return;
  DIR* d = fdopendir(lfd);
  if (!d) {
    close(lfd);
    return;
  }
  rewinddir(d);  // the duplicate shares dfd's place, which an earlier walk moved
  std::vector<std::string> stale;
  while (struct dirent* e = readdir(d))
    if (tmpNameOf(e->d_name, base)) stale.push_back(e->d_name);
  closedir(d);
  for (const auto& name : stale) {
    int fd = openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    FdCloser closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) continue;
    crashPoint();
    unlinkat(dfd, name.c_str(), 0);
  }
}

std::string randomSuffix() {
  static thread_local std::mt19937_64 rng(std::random_device{}() ^
                                          (static_cast<uint64_t>(getpid()) << 32));
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(kSuffixLen, 'x');
  for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
  return s;
}

// The one writer: fill puts the bytes into the fresh file, the rest is common.
// With replace false an entry already at path stays and the write fails.
Status writeVia(const std::string& path, mode_t mode, const std::string& within,
                const std::function<Status(int fd, const std::string& name)>& fill,
                bool replace = true) {
  auto [dir, base] = splitPath(path);
  if (base.empty() || base == "." || base == "..") return Error{"write " + path + ": not a file name"};
  // Checked before making folders too, so that none is made through a link.
  if (!within.empty())
    if (auto err = checkNoLinks(path, within)) return err;
  if (auto err = makeDirs(dir, 0755)) return err;
  if (!within.empty())
    if (auto err = checkNoLinks(path, within)) return err;

  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return sysError("open", dir, errno);
  FdCloser dirCloser{dfd};
  sweepTemps(dfd, base);

  std::string tmp, tmpPath;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; tries++) {
    tmp = base + std::string(kTmpMark) + randomSuffix();
    tmpPath = dir + "/" + tmp;
    crashPoint();
    fd = openat(dfd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return sysError("open", tmpPath, errno);
  }
  if (fd < 0) return sysError("open", tmpPath, EEXIST);
  // Held until the rename, through a second descriptor that outlives the
  // close below: sweepTemps of another run leaves this file alone.
  (void)flock(fd, LOCK_EX | LOCK_NB);
  FdCloser lockHolder{dup(fd)};

  auto fail = [&](Error e) -> Status {
    if (fd >= 0) close(fd);
    unlinkat(dfd, tmp.c_str(), 0);
    return e;
  };
  if (fchmod(fd, mode) != 0) return fail(sysError("chmod", tmpPath, errno));
  if (auto err = fill(fd, tmpPath)) return fail(*err);
  if (syncFd(fd) != 0) return fail(sysError("sync", tmpPath, errno));
  int rc = close(fd);
  fd = -1;
  if (rc != 0) return fail(sysError("close", tmpPath, errno));
  crashPoint();
  if (!replace) {
    if (auto err = renameNew(dfd, tmp, dfd, base, path)) return fail(*err);
  } else if (renameat(dfd, tmp.c_str(), dfd, base.c_str()) != 0) {
    return fail(sysError("rename", tmpPath + " " + path, errno));
  }
  (void)syncFd(dfd);  // the rename itself; some file systems cannot flush a folder
  return std::nullopt;
}

}  // namespace

namespace {

// The bytes of the regular file open at fd (named path in errors), at most cap.
Result<std::string> readOpen(int fd, const std::string& path, size_t cap) {
  FdCloser closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Error{"read " + path + ": not a file"};
  auto tooLarge = [&] {
    return Error{"read " + path + ": larger than " + std::to_string(cap) + " bytes", ErrKind::tooLarge};
  };
  if (static_cast<unsigned long long>(st.st_size) > cap) return tooLarge();
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      if (data.size() + static_cast<size_t>(n) > cap) return tooLarge();  // it grew
      data.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0) {
      return sysError("read", path, errno);
    } else {
      return data;
    }
  }
}

// The error checkNoLinks gives for the link at path.
Error linkError(const std::string& path) {
  Error e = sysError("open", path, ELOOP);
  e.link = path;
  return e;
}

// The error checkNoLinks gives for a path that does not lie below root.
Error outsideError(const std::string& path, const std::string& root) {
  Error e{path + " lies outside " + root, ErrKind::outsideHome};
  e.errnum = EXDEV;
  return e;
}

}  // namespace

Result<std::string> readFileBounded(const std::string& path, size_t cap) {
  // Looked at before opening, so that no device is ever opened.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return sysError("open", path, errno);
  if (!S_ISREG(st.st_mode)) return Error{"read " + path + ": not a file"};
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return sysError("open", path, errno);
  return readOpen(fd, path, cap);
}

Result<std::string> readFileBelow(const std::string& path, const std::string& root, size_t cap) {
  auto dir = openDirNoLinks(dirName(path), root);
  if (!dir) return dir.error();
  std::string name = baseName(path);
  struct stat st;
  if (fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return sysError("open", path, errno);
  if (S_ISLNK(st.st_mode)) return linkError(path);
  if (!S_ISREG(st.st_mode)) return Error{"read " + path + ": not a file"};
  int fd = openat(dir->get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? linkError(path) : sysError("open", path, errno);
  return readOpen(fd, path, cap);
}

Status makeDirs(const std::string& dirIn, mode_t mode) {
  std::string dir = trimSlashes(dirIn);
  if (dir.empty()) return std::nullopt;
  // The ends of the missing folders, deepest first: positions, not copies,
  // so that a name of many parts costs no more than its length.
  std::vector<size_t> missing;
  size_t end = dir.size();
  struct stat st;
  for (;;) {
    std::string part = dir.substr(0, end);
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return Error{"mkdir " + part + ": not a directory"};
      break;
    }
    if (errno != ENOENT) return sysError("mkdir", part, errno);
    missing.push_back(end);
    size_t slash = dir.find_last_of('/', end - 1);
    while (slash != std::string::npos && slash > 0 && dir[slash - 1] == '/') slash--;
    if (slash == std::string::npos || slash == 0) break;
    end = slash;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    std::string part = dir.substr(0, *it);
    crashPoint();
    if (mkdir(part.c_str(), mode) != 0) {
      if (errno == EEXIST && stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      return sysError("mkdir", part, errno);
    }
    chmod(part.c_str(), mode);  // the umask must not narrow it
  }
  return std::nullopt;
}

Status checkNoLinks(const std::string& pathIn, const std::string& rootIn) {
  std::string root = normalPath(rootIn), path = normalPath(pathIn);
  if (path == root) return std::nullopt;
  // "." (no home folder known) holds every relative path that stays below it.
  std::string base = root == "/" ? "/" : root == "." ? "" : root + "/";
  if (!path.starts_with(base) || (base.empty() && (path.starts_with("/") || path.starts_with("../"))) ||
      path == "..")
    return outsideError(path, root);
  struct stat st;
  for (size_t end = base.size() + 1; end <= path.size(); end++) {
    if (end < path.size() && path[end] != '/') continue;
    std::string part = path.substr(0, end);
    if (lstat(part.c_str(), &st) != 0) {
      // Not there (or a file on the way): nothing to follow; the act itself fails.
      if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
      return sysError("lstat", part, errno);
    }
    if (S_ISLNK(st.st_mode)) return linkError(part);
  }
  return std::nullopt;
}

Status checkWithin(const std::string& dirIn, const std::string& root) {
  auto realRoot = realPath(root);
  if (!realRoot) return realRoot.error();
  std::string dir = trimSlashes(dirIn);
  // A folder yet to be made lies where its nearest existing parent lies.
  std::string probe = dir;
  char buf[PATH_MAX];
  while (!realpath(probe.c_str(), buf)) {
    if (errno != ENOENT || probe == "." || probe == "/") return sysError("realpath", probe, errno);
    size_t slash = probe.find_last_of('/');
    probe = slash == std::string::npos ? "." : slash == 0 ? "/" : probe.substr(0, slash);
  }
  std::string real = buf;
  const std::string& r = *realRoot;
  bool inside = real == r || (real.size() > r.size() && real.compare(0, r.size(), r) == 0 &&
                              (real[r.size()] == '/' || r == "/"));
  if (!inside)
    return Error{"folder " + dir + " lies outside " + r + " (it is " + real + ")",
                 ErrKind::outsideHome};
  return std::nullopt;
}

Status writeFileSafe(const std::string& path, std::string_view data, mode_t mode,
                     const std::string& within) {
  return writeVia(path, mode, within,
                  [&](int fd, const std::string& name) { return writeAll(fd, data, name); });
}

namespace {

// The copy of the file open at in (named from in errors) to to.
Status copyOpen(int in, const std::string& from, const std::string& to, mode_t mode,
                const std::string& within, bool replace) {
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) return Error{"read " + from + ": not a file"};
  int flags = fcntl(in, F_GETFL);
  if (flags >= 0) fcntl(in, F_SETFL, flags & ~O_NONBLOCK);
  return writeVia(to, mode, within, [&](int fd, const std::string& name) -> Status {
    char buf[65536];
    for (;;) {
      ssize_t n = read(in, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return sysError("read", from, errno);
      if (n == 0) return std::nullopt;
      if (auto err = writeAll(fd, std::string_view(buf, static_cast<size_t>(n)), name)) return err;
    }
  }, replace);
}

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

}  // namespace

Status copyFileSafe(const std::string& from, const std::string& to, mode_t mode,
                    const std::string& within) {
  int in = open(from.c_str(), kReadFlags);
  if (in < 0) return sysError("open", from, errno);
  FdCloser closer{in};
  return copyOpen(in, from, to, mode, within, true);
}

Status copyFileNew(int fromDir, const std::string& name, const std::string& to, mode_t mode,
                   const std::string& within) {
  int in = openat(fromDir, name.c_str(), kReadFlags);
  if (in < 0) return sysError("open", name, errno);
  FdCloser closer{in};
  return copyOpen(in, name, to, mode, within, false);
}

namespace {

// The exclusive rename failed because the file system has none.
bool noExclusiveRename(int err) {
  return err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS;
}

// link failed because the file system (or its rules for this file) makes no
// hard link of it; EPERM is how Linux says so for a file system without them.
bool noHardLink(int err) {
  return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK;
}

}  // namespace

const RenameCalls& systemRenameCalls() {
  static const RenameCalls calls{
      renameAtExclusive,
      [](int fromDir, const char* from, int toDir, const char* to) { return linkat(fromDir, from, toDir, to, 0); },
  };
  return calls;
}

Status renameNewWith(const RenameCalls& calls, int fromDir, const std::string& from, int toDir,
                     const std::string& to, const std::string& toPath) {
  if (calls.exclusive(fromDir, from.c_str(), toDir, to.c_str()) == 0) return std::nullopt;
  int err = errno;
  if (!noExclusiveRename(err)) return sysError("rename", toPath, err);
  struct stat st;
  if (fstatat(fromDir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return sysError("rename", toPath, errno);
  if (!S_ISDIR(st.st_mode)) {
    // A new hard link never replaces either, and dropping the old name then
    // completes the move.
    if (calls.link(fromDir, from.c_str(), toDir, to.c_str()) == 0) {
      if (unlinkat(fromDir, from.c_str(), 0) == 0) return std::nullopt;
      err = errno;
      unlinkat(toDir, to.c_str(), 0);  // the file keeps its old name alone, as before
      return sysError("rename", toPath, err);
    }
    err = errno;
    if (!noHardLink(err)) return sysError("rename", toPath, err);
  }
  // A folder, or a file that cannot be linked: look first, the small race accepted.
  if (fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return sysError("rename", toPath, EEXIST);
  if (errno != ENOENT) return sysError("rename", toPath, errno);
  if (renameat(fromDir, from.c_str(), toDir, to.c_str()) != 0) return sysError("rename", toPath, errno);
  return std::nullopt;
}

Status renameNew(int fromDir, const std::string& from, int toDir, const std::string& to,
                 const std::string& toPath) {
  return renameNewWith(systemRenameCalls(), fromDir, from, toDir, to, toPath);
}

Status renameNew(const std::string& from, const std::string& to) {
  return renameNew(AT_FDCWD, from, AT_FDCWD, to, from + " " + to);
}

void removeStaleTempsAt(int dirFd, const std::string& base) { sweepTemps(dirFd, base); }

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) close(fd_);
    fd_ = o.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;

// Walks rel down from dir, the folder at, one part at a time.
Result<UniqueFd> walkDown(UniqueFd dir, std::string at, const std::string& rel,
                          std::string* stoppedAt) {
  auto stop = [&](int err) {
    if (stoppedAt) *stoppedAt = at;
    return sysError("open", at, err);
  };
  if (dir.get() < 0) return stop(errno);
  for (size_t pos = 0; pos < rel.size();) {
    size_t slash = std::min(rel.find('/', pos), rel.size());
    std::string part = rel.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    at += "/" + part;
    if (part == "..") return stop(EINVAL);
    UniqueFd next(openat(dir.get(), part.c_str(), kDirFlags | O_NOFOLLOW));
    if (next.get() < 0) return stop(errno);
    dir = std::move(next);
  }
  return Result<UniqueFd>(std::move(dir));
}

}  // namespace

Result<UniqueFd> openDirBelow(const std::string& root, const std::string& rel,
                              std::string* stoppedAt) {
  std::string at = trimSlashes(root);
  return walkDown(UniqueFd(open(at.c_str(), kDirFlags)), at, rel, stoppedAt);
}

Result<UniqueFd> openDirAt(int dirFd, const std::string& rel) {
  return walkDown(UniqueFd(fcntl(dirFd, F_DUPFD_CLOEXEC, 0)), ".", rel, nullptr);
}

Result<UniqueFd> openDirNoLinks(const std::string& dir, const std::string& root) {
  auto rel = relPath(root, dir);
  if (!rel || *rel == ".." || rel->starts_with("../")) return outsideError(normalPath(dir), normalPath(root));
  std::string stoppedAt;
  auto fd = openDirBelow(root, *rel, &stoppedAt);
  if (fd) return fd;
  // Where a part is a link the walk stops with ELOOP, or ENOTDIR on some systems.
  struct stat st;
  if (stoppedAt != trimSlashes(root) && lstat(stoppedAt.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return linkError(stoppedAt);
  return fd.error();
}

void removeStaleTemps(const std::string& path) {
  auto [dir, base] = splitPath(path);
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  FdCloser closer{dfd};
  sweepTemps(dfd, base);
}

Status exchangePaths(const std::string& a, const std::string& b) {
  crashPoint();
  int rc = renameSwap(a.c_str(), b.c_str());
  if (rc == 0) return std::nullopt;
  Error e = sysError("exchange", a + " " + b, errno);
  // Linux says EINVAL where the file system lacks the exchange.
  if (e.errnum == EINVAL) e.kind = ErrKind::unsupported;
  return e;
}

void syncDir(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)syncFd(fd);
  close(fd);
}

}  // namespace tolvi
