#include "sys/run_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/crash_point.h"
#include "base/paths.h"
#include "sys/places.h"

namespace tolvi {
namespace {

constexpr char kName[] = "run.lock";

// run.lock in our folder, made where missing, never through a link.
Result<UniqueFd> lockFile(const std::string& home) {
  const std::string dir = ourFolder(home), path = joinPath(dir, kName);
  if (auto err = checkNoLinks(dir, home)) return *err;
  if (auto err = makeDirs(dir, 0700)) return *err;
  auto rel = relPath(home, dir);
  if (!rel) return Error{"lock " + path + ": not below " + home, ErrKind::outsideHome};
  // Part by part from home, so that no folder swapped for a link leads elsewhere.
  auto folder = openDirBelow(home, *rel);
  if (!folder) return folder.error();
  struct stat st;
  if (fstatat(folder->get(), kName, &st, AT_SYMLINK_NOFOLLOW) != 0) crashPoint();
  UniqueFd fd(openat(folder->get(), kName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (fd.get() < 0) return sysError("open", path, errno);
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Error{"lock " + path + ": not a file"};
  return Result<UniqueFd>(std::move(fd));
}

}  // namespace

Result<UniqueFd> lockRun(const std::string& home) {
  auto held = lockFile(home);
  // Where our folder lies behind a link, or cannot be made, the home folder
  // itself holds the lock: a run there still goes on, one at a time.
  if (!held) held = UniqueFd(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (held->get() < 0) return sysError("open", home, errno);
  if (flock(held->get(), LOCK_EX | LOCK_NB) != 0) {
    Error e = sysError("lock", home, errno);
    if (e.errnum == EWOULDBLOCK) e.kind = ErrKind::busy;
    return e;
  }
  return held;
}

}  // namespace tolvi
