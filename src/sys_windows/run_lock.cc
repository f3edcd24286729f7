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

Result<UniqueFd> lockRun(const std::string& home) {
  const std::string dir = ourFolder(home), path = joinPath(dir, "run.lock");
  if (auto err = checkNoLinks(dir, home)) return *err;
  if (auto err = makeDirs(dir, 0700)) return *err;
  if (auto err = checkNoLinks(path, home)) return *err;
  crashPoint();
  // The lock file itself is never followed: a reparse point there is refused.
  HANDLE h = CreateFileW(win::sysPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return sysError("open", path, win::errnoOf(GetLastError()));
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR);
  if (fd < 0) {
    CloseHandle(h);
    return sysError("open", path, EMFILE);
  }
  UniqueFd held(fd);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return sysError("lock", path, win::errnoOf(GetLastError()));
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
    Error e = sysError("lock", path, win::errnoOf(why));
    if (why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING) e.kind = ErrKind::busy;
    return e;
  }
  return held;
}

}  // namespace tolvi
