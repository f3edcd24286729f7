#include "sys/run_lock.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "base/crash_point.h"
#include "base/paths.h"
#include "sys/places.h"
#include "sys_windows/wide.h"

namespace tolvi {

namespace {

Result<UniqueFd> asFd(HANDLE h, const std::string& path) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR);
  if (fd < 0) {
    CloseHandle(h);
    return sysError("open", path, EMFILE);
  }
  return UniqueFd(fd);
}

// A folder takes no byte-range lock: the home folder is held by its sharing
// mode instead. Each holder asks for the right to add folders and shares
// everything but that right, so a second holder is refused while a program
// that lists, reads, writes or deletes inside is not.
Result<UniqueFd> lockHome(const std::string& home) {
  HANDLE h = CreateFileW(syswin::sysPath(home).c_str(), FILE_ADD_SUBDIRECTORY | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD why = GetLastError();
    Error e = sysError("lock", home, syswin::errnoOf(why));
    if (why == ERROR_SHARING_VIOLATION) e.kind = ErrKind::busy;
    return e;
  }
  return asFd(h, home);
}

Result<UniqueFd> lockFile(const std::string& home) {
  const std::string dir = ourFolder(home), path = joinPath(dir, "run.lock");
  if (auto err = checkNoLinks(dir, home)) return *err;
  if (auto err = makeDirs(dir, 0700)) return *err;
  if (auto err = checkNoLinks(path, home)) return *err;
  crashPoint();
  // The lock file itself is never followed: a reparse point there is refused.
  HANDLE h = CreateFileW(syswin::sysPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return sysError("open", path, syswin::errnoOf(GetLastError()));
  auto held = asFd(h, path);
  if (!held) return held;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return sysError("lock", path, syswin::errnoOf(GetLastError()));
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    Error e = sysError("lock", path, ELOOP);
    e.link = path;
    return e;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Error{"lock " + path + ": not a file"};
  // Released when the handle closes, however the process ends.
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    DWORD why = GetLastError();
    Error e = sysError("lock", path, syswin::errnoOf(why));
    if (why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING) e.kind = ErrKind::busy;
    return e;
  }
  return held;
}

}  // namespace

Result<UniqueFd> lockRun(const std::string& home) {
  auto held = lockFile(home);
  // Where our folder lies behind a link, or cannot be made, the home folder
  // itself holds the lock: a run there still goes on, one at a time.
  if (!held && held.error().kind != ErrKind::busy) return lockHome(home);
  return held;
}

}  // namespace tolvi
