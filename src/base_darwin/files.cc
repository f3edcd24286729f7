// The POSIX calls behind files.h.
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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/crash_point.h"
#include "base_darwin/os.h"
#include "base/paths.h"
#include "base/temp_names.h"

namespace tolvi {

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

// Data on the disk itself, not only in a drive's cache.
int flush(int fd) { return fullSync(fd); }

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
    if (isTempNameOf(e->d_name, base)) stale.push_back(e->d_name);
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

// The one writer: fill puts the bytes into the fresh file, the rest is common.
// With replace false an entry already at path stays and the write fails.
Status writeVia(const std::string& path, FileMode mode, const std::string& within,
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
    tmp = tempNameFor(base);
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
  if (flush(fd) != 0) return fail(sysError("sync", tmpPath, errno));
  int rc = close(fd);
  fd = -1;
  if (rc != 0) return fail(sysError("close", tmpPath, errno));
  crashPoint();
  if (!replace) {
    if (auto err = renameNew(dfd, tmp, dfd, base, path)) return fail(*err);
  } else if (renameat(dfd, tmp.c_str(), dfd, base.c_str()) != 0) {
    return fail(sysError("rename", tmpPath + " " + path, errno));
  }
  (void)flush(dfd);  // the rename itself; some file systems cannot flush a folder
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

Status makeDirs(const std::string& dirIn, FileMode mode) {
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

Status writeFileSafe(const std::string& path, std::string_view data, FileMode mode,
                     const std::string& within) {
  return writeVia(path, mode, within,
                  [&](int fd, const std::string& name) { return writeFd(fd, data, name); });
}

namespace {

// The copy of the file open at in (named from in errors) to to.
Status copyOpen(int in, const std::string& from, const std::string& to, FileMode mode,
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
      if (auto err = writeFd(fd, std::string_view(buf, static_cast<size_t>(n)), name)) return err;
    }
  }, replace);
}

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

}  // namespace

Status copyFileSafe(const std::string& from, const std::string& to, FileMode mode,
                    const std::string& within) {
  int in = open(from.c_str(), kReadFlags);
  if (in < 0) return sysError("open", from, errno);
  FdCloser closer{in};
  return copyOpen(in, from, to, mode, within, true);
}

Status copyFileNew(int fromDir, const std::string& name, const std::string& to, FileMode mode,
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
  (void)flush(fd);
  close(fd);
}

namespace {

EntryInfo infoOf(const struct stat& st) {
  EntryInfo i;
  i.kind = S_ISREG(st.st_mode)   ? EntryKind::file
           : S_ISDIR(st.st_mode) ? EntryKind::folder
           : S_ISLNK(st.st_mode) ? EntryKind::link
                                 : EntryKind::other;
  i.size = static_cast<unsigned long long>(st.st_size);
  i.device = static_cast<unsigned long long>(st.st_dev);
  i.inode = static_cast<unsigned long long>(st.st_ino);
  i.mine = st.st_uid == geteuid();
  return i;
}

Result<EntryInfo> statResult(int rc, const struct stat& st, const std::string& path) {
  if (rc == 0) return infoOf(st);
  if (errno == ENOENT) return EntryInfo{};
  return sysError("lstat", path, errno);
}

// The entries of the open folder stream d, which is closed here.
Result<std::vector<DirEntry>> readEntries(DIR* d, const std::string& path) {
  std::vector<DirEntry> out;
  int fd = dirfd(d);
  errno = 0;
  while (struct dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry de{std::string(name), EntryKind::none};
    switch (e->d_type) {
      case DT_REG: de.kind = EntryKind::file; break;
      case DT_DIR: de.kind = EntryKind::folder; break;
      case DT_LNK: de.kind = EntryKind::link; break;
      case DT_UNKNOWN: {
        struct stat st;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) de.kind = infoOf(st).kind;
        break;
      }
      default: de.kind = EntryKind::other;
    }
    out.push_back(std::move(de));
    errno = 0;
  }
  int err = errno;
  closedir(d);
  if (err != 0) return sysError("readdir", path, err);
  return out;
}

}  // namespace

Result<EntryInfo> entryInfo(const std::string& path) {
  struct stat st;
  int rc = lstat(path.c_str(), &st);
  return statResult(rc, st, path);
}

Result<EntryInfo> entryInfoAt(int dirFd, const std::string& name, const std::string& path) {
  struct stat st;
  int rc = fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  return statResult(rc, st, path);
}

Result<EntryInfo> openInfo(int fd, const std::string& path) {
  struct stat st;
  if (fstat(fd, &st) != 0) return sysError("fstat", path, errno);
  return infoOf(st);
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
  DIR* d = opendir(path.c_str());
  if (!d) return sysError("opendir", path, errno);
  return readEntries(d, path);
}

Result<std::vector<DirEntry>> listDirAt(int dirFd, const std::string& path) {
  int fd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return sysError("opendir", path, errno);
  DIR* d = fdopendir(fd);
  if (!d) {
    int err = errno;
    close(fd);
    return sysError("opendir", path, err);
  }
  rewinddir(d);  // the duplicate shares dirFd's place, which an earlier walk moved
  return readEntries(d, path);
}

Status removeFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) return sysError("unlink", path, errno);
  return std::nullopt;
}

Status removeEmptyDir(const std::string& path) {
  if (rmdir(path.c_str()) != 0) return sysError("rmdir", path, errno);
  return std::nullopt;
}

Status removeAt(int dirFd, const std::string& name, bool folder, const std::string& path) {
  if (unlinkat(dirFd, name.c_str(), folder ? AT_REMOVEDIR : 0) != 0)
    return sysError(folder ? "rmdir" : "unlink", path, errno);
  return std::nullopt;
}

Status makeDir(const std::string& path, FileMode mode) {
  // mkdir never follows a link at path: a link there is EEXIST.
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) return sysError("mkdir", path, errno);
  chmod(path.c_str(), static_cast<mode_t>(mode));  // the umask must not narrow it
  return std::nullopt;
}

Result<std::string> makeFreshDir(const std::string& prefix) {
  std::string dir = prefix + "XXXXXX";
  if (!mkdtemp(dir.data())) return sysError("mkdtemp", dir, errno);  // made 0700
  return dir;
}

bool tryLock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

Result<std::string> realPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return sysError("realpath", path, errno);
  return std::string(buf);
}

Result<UniqueFd> openFileAt(int dirFd, const std::string& name, const std::string& path) {
  UniqueFd fd(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return sysError("open", path, errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return sysError("open", path, errno);
  if (!S_ISREG(st.st_mode)) return Error{"read " + path + ": not a file"};
  int flags = fcntl(fd.get(), F_GETFL);
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return Result<UniqueFd>(std::move(fd));
}

Result<UniqueFd> openAppend(const std::string& path, FileMode mode) {
  UniqueFd fd(open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                   static_cast<mode_t>(mode)));
  if (fd.get() < 0) return sysError("open", path, errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Error{"write " + path + ": not a file"};
  int flags = fcntl(fd.get(), F_GETFL);
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return Result<UniqueFd>(std::move(fd));
}

Result<size_t> readFd(int fd, char* buf, size_t n, const std::string& path) {
  for (;;) {
    ssize_t got = read(fd, buf, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return sysError("read", path, errno);
  }
}

Status writeFd(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sysError("write", path, errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return std::nullopt;
}

Status truncateFd(int fd, unsigned long long size, const std::string& path) {
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) return sysError("truncate", path, errno);
  return std::nullopt;
}

Status syncFd(int fd, const std::string& path) {
  if (fullSync(fd) != 0) return sysError("sync", path, errno);
  return std::nullopt;
}

Result<UniqueFd> openParentDir(int dirFd, const std::string& path) {
  UniqueFd fd(openat(dirFd, "..", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return sysError("open", path + "/..", errno);
  return Result<UniqueFd>(std::move(fd));
}

}  // namespace tolvi
