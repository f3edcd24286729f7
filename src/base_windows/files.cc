// base/files.h on Windows. Descriptors are C runtime descriptors wrapping
// HANDLEs, folders included. A part below a folder is opened relative to the
// folder's own handle (NtCreateFile with RootDirectory), so that a folder
// renamed or replaced meanwhile is never re-resolved by name. Modes have no
// meaning here: files and folders get the default ACLs of the folder they
// are made in.
#include "base/files.h"

#include <windows.h>
#include <winternl.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <cerrno>
#include <vector>

#include "base/crash_point.h"
#include "base/paths.h"
#include "base/temp_names.h"
#include "base_windows/link_probe.h"
#include "base_windows/wide.h"

namespace tolvi {
namespace {

// The descriptor renameNew(path, path) passes: names are taken as they are.
constexpr int kNoDir = -100;

struct HandleCloser {
  HANDLE h;
  ~HandleCloser() {
    if (h != INVALID_HANDLE_VALUE && h) CloseHandle(h);
  }
};

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// A descriptor that owns h (closed here when none can be made).
Result<UniqueFd> adopt(HANDLE h, int flags, const std::string& path) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
  if (fd < 0) {
    CloseHandle(h);
    return sysError("open", path, EMFILE);
  }
  return Result<UniqueFd>(UniqueFd(fd));
}

Error badName(const std::string& op, const std::string& path) { return sysError(op, path, EINVAL); }

// Where the path is not valid UTF-8 the system never sees it.
#define WIDE_PATH(var, path, op)                   \
  auto var##Opt = systemPath(path);                \
  if (!var##Opt) return badName(op, path);         \
  const std::wstring& var = *var##Opt

std::string trimSlashes(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

std::pair<std::string, std::string> splitPath(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kNoFollow = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

HANDLE openPath(const std::wstring& w, DWORD access, DWORD flags, DWORD share = kShareAll,
                DWORD disposition = OPEN_EXISTING) {
  return CreateFileW(w.c_str(), access, share, nullptr, disposition, flags | FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens the single name below the folder handle dir, never following a
// reparse point at it; a Win32 error on failure.
DWORD openBelow(HANDLE dir, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
                ULONG options, HANDLE* out, ULONG share = kShareAll) {
  if (name.empty() || name == L"." || name == L".." || name.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos)
    return ERROR_INVALID_NAME;
  UNICODE_STRING us;
  us.Buffer = const_cast<PWSTR>(name.c_str());
  us.Length = us.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, dir, nullptr);
  IO_STATUS_BLOCK io{};
  NTSTATUS st = NtCreateFile(out, access | SYNCHRONIZE, &oa, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                             disposition,
                             options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT |
                                 FILE_OPEN_FOR_BACKUP_INTENT,
                             nullptr, 0);
  if (st >= 0) return ERROR_SUCCESS;
  *out = INVALID_HANDLE_VALUE;
  return RtlNtStatusToDosError(st);
}

// The path the open handle h names now, in the system's form.
std::optional<std::wstring> finalPath(HANDLE h) {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), VOLUME_NAME_DOS);
    if (n == 0) return std::nullopt;
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(n + 1);
  }
}

bool attrsLink(DWORD attrs) { return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT); }

// The entry w is a reparse point as its folder lists it. Wine shows a unix
// link this way, while its opens follow the link whatever the flags.
AttributeSource attributeSource = nullptr;

DWORD attributesOf(const std::wstring& w) {
  return attributeSource ? attributeSource(w.c_str()) : GetFileAttributesW(w.c_str());
}

bool linkByName(const std::wstring& w) { return attrsLink(attributesOf(w)); }

// The entry name below the open folder dir, looked at the same way.
bool linkBelow(HANDLE dir, const std::wstring& name) {
  auto d = finalPath(dir);
  return d && linkByName(*d + L"\\" + name);
}

// The open handle is a reparse point itself (opened with the no-follow flag).
bool handleLink(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION bi;
  return GetFileInformationByHandle(h, &bi) && (bi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The user's SIDs that own what this process makes: its own and its token's default owner.
bool ownedByMe(HANDLE h) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
      ERROR_SUCCESS)
    return false;
  bool mine = false;
  HANDLE token;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    for (TOKEN_INFORMATION_CLASS c : {TokenUser, TokenOwner}) {
      char buf[256];
      DWORD n = 0;
      if (!GetTokenInformation(token, c, buf, sizeof buf, &n)) continue;
      PSID sid = c == TokenUser ? reinterpret_cast<TOKEN_USER*>(buf)->User.Sid
                                : reinterpret_cast<TOKEN_OWNER*>(buf)->Owner;
      if (EqualSid(sid, owner)) mine = true;
    }
    CloseHandle(token);
  }
  LocalFree(sd);
  return mine;
}

EntryInfo infoOfHandle(HANDLE h, bool nameLink) {
  EntryInfo i;
  BY_HANDLE_FILE_INFORMATION bi;
  if (!GetFileInformationByHandle(h, &bi)) {
    i.kind = nameLink ? EntryKind::link : EntryKind::other;
    return i;
  }
  if (nameLink || (bi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    i.kind = EntryKind::link;
  else if (bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    i.kind = EntryKind::folder;
  else
    i.kind = GetFileType(h) == FILE_TYPE_DISK ? EntryKind::file : EntryKind::other;
  i.size = (static_cast<unsigned long long>(bi.nFileSizeHigh) << 32) | bi.nFileSizeLow;
  i.device = bi.dwVolumeSerialNumber;
  i.inode = (static_cast<unsigned long long>(bi.nFileIndexHigh) << 32) | bi.nFileIndexLow;
  i.mine = ownedByMe(h);
  return i;
}

bool notThere(DWORD err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

// Kind and size from the attributes alone, for an entry that cannot be opened even to look.
Result<EntryInfo> infoByAttributes(const std::wstring& w, const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &a)) {
    DWORD err = GetLastError();
    if (notThere(err)) return EntryInfo{};
    return winError("lstat", path, err);
  }
  EntryInfo i;
  i.kind = attrsLink(a.dwFileAttributes)                   ? EntryKind::link
           : (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::folder
                                                             : EntryKind::file;
  i.size = (static_cast<unsigned long long>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
  return i;
}

constexpr ACCESS_MASK kLookAccess = FILE_READ_ATTRIBUTES | READ_CONTROL;
constexpr ACCESS_MASK kDirAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL;

// Error texts as the other platform gives them.
Error notAFile(const std::string& path) { return Error{"read " + path + ": not a file"}; }

// The open handle is a regular file on a disk (no folder, pipe or device).
bool regularFile(HANDLE h) {
  if (GetFileType(h) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION bi;
  return GetFileInformationByHandle(h, &bi) && !(bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

Result<std::string> readOpen(HANDLE h, const std::string& path, size_t cap) {
  HandleCloser closer{h};
  if (!regularFile(h)) return notAFile(path);
  auto tooLarge = [&] {
    return Error{"read " + path + ": larger than " + std::to_string(cap) + " bytes", ErrKind::tooLarge};
  };
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) return lastError("read", path);
  if (static_cast<unsigned long long>(size.QuadPart) > cap) return tooLarge();
  std::string data;
  data.reserve(static_cast<size_t>(size.QuadPart));
  std::vector<char> buf(65536);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) return lastError("read", path);
    if (n == 0) return data;
    if (data.size() + n > cap) return tooLarge();  // it grew
    data.append(buf.data(), n);
  }
}

// name (UTF-8) below the open folder fd, opened with access and options; a
// reparse point there is ELOOP.
Result<HANDLE> openEntryBelow(int dirFd, const std::string& name, const std::string& path, ACCESS_MASK access,
                              ULONG options, ULONG disposition = FILE_OPEN, ULONG share = kShareAll) {
  auto w = toWide(name);
  if (!w) return badName("open", path);
  HANDLE h;
  DWORD err = openBelow(handleOf(dirFd), *w, access, disposition, options, &h, share);
  if (err != ERROR_SUCCESS) return winError("open", path, err);
  if (handleLink(h) || linkBelow(handleOf(dirFd), *w)) {
    CloseHandle(h);
    return linkError(path);
  }
  return h;
}

// A regular file's handle to read, opened without following a link at it.
Result<HANDLE> openReadNoFollow(const std::string& path) {
  WIDE_PATH(w, path, "open");
  HANDLE h = openPath(w, GENERIC_READ, kNoFollow);
  if (h == INVALID_HANDLE_VALUE) return lastError("open", path);
  if (handleLink(h) || linkByName(w)) {
    CloseHandle(h);
    return sysError("open", path, ELOOP);
  }
  return h;
}

// The entries of the folder wdir (system form); fails as FindFirstFileExW does.
Result<std::vector<DirEntry>> listWide(const std::wstring& wdir, const std::string& path) {
  std::wstring pattern = wdir;
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW fd;
  HANDLE f = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  std::vector<DirEntry> out;
  if (f == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return out;  // not even "." in it: a drive's empty root
    return winError("opendir", path, err);
  }
  do {
    std::wstring_view n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    auto name = toUtf8(n);
    if (!name) continue;  // no UTF-8 name for it: never one of ours
    EntryKind k = attrsLink(fd.dwFileAttributes)                   ? EntryKind::link
                  : (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::folder
                  : (fd.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)    ? EntryKind::other
                                                                     : EntryKind::file;
    out.push_back({std::move(*name), k});
  } while (FindNextFileW(f, &fd));
  DWORD err = GetLastError();
  FindClose(f);
  if (err != ERROR_NO_MORE_FILES) return winError("readdir", path, err);
  return out;
}

// Removes the fresh files stopped runs left for base in the folder wdir. A
// writer holds its fresh file open without sharing its deletion until the
// rename, so one still being written cannot be opened to delete.
void sweepTemps(const std::wstring& wdir, const std::string& dirPath, const std::string& base) {
  auto entries = listWide(wdir, dirPath);
  if (!entries) return;
  for (const auto& e : *entries) {
    if (e.kind != EntryKind::file || !isTempNameOf(e.name, base)) continue;
    auto w = toWide(e.name);
    HANDLE h = openPath(wdir + L"\\" + *w, DELETE, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (h == INVALID_HANDLE_VALUE) continue;
    crashPoint();
    CloseHandle(h);
  }
}

bool isSharingViolation(DWORD err) { return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION; }

// The error of a failed replacing rename onto target: where another program
// holds target open without sharing its deletion, an error of kind busy.
Error replaceError(const std::string& op, const std::string& names, const std::wstring& target, DWORD err) {
  if (err == ERROR_ACCESS_DENIED || isSharingViolation(err)) {
    HANDLE h = openPath(target, DELETE, kNoFollow);
    if (h != INVALID_HANDLE_VALUE)
      CloseHandle(h);
    else if (isSharingViolation(GetLastError()))
      err = ERROR_SHARING_VIOLATION;
  }
  return winError(op, names, err);
}

Status writeVia(const std::string& path, const std::string& within,
                const std::function<Status(int fd, const std::string& name)>& fill, bool replace = true) {
  auto [dir, base] = splitPath(path);
  if (base.empty() || base == "." || base == "..") return Error{"write " + path + ": not a file name"};
  if (!within.empty())
    if (auto err = checkNoLinks(path, within)) return err;
  if (auto err = makeDirs(dir, 0755)) return err;
  if (!within.empty())
    if (auto err = checkNoLinks(path, within)) return err;
  WIDE_PATH(wdir, dir, "open");
  WIDE_PATH(wpath, path, "open");
  sweepTemps(wdir, dir, base);

  std::string tmpPath;
  std::wstring wtmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int tries = 0; h == INVALID_HANDLE_VALUE && tries < 100; tries++) {
    std::string tmp = tempNameFor(base);
    tmpPath = dir + "/" + tmp;
    wtmp = wdir + L"\\" + *toWide(tmp);
    crashPoint();
    // CREATE_NEW fails on any entry there, a link included: nothing is followed.
    h = openPath(wtmp, GENERIC_WRITE, FILE_FLAG_OPEN_REPARSE_POINT, FILE_SHARE_READ, CREATE_NEW);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
      return lastError("open", tmpPath);
  }
  if (h == INVALID_HANDLE_VALUE) return sysError("open", tmpPath, EEXIST);
  auto fdr = adopt(h, _O_BINARY, tmpPath);
  if (!fdr) {
    DeleteFileW(wtmp.c_str());
    return fdr.error();
  }
  UniqueFd fd = std::move(*fdr);
  auto fail = [&](Error e) -> Status {
    fd = UniqueFd();
    DeleteFileW(wtmp.c_str());
    return e;
  };
  if (auto err = fill(fd.get(), tmpPath)) return fail(*err);
  if (!FlushFileBuffers(handleOf(fd.get()))) return fail(lastError("sync", tmpPath));
  int rc = _close(fd.release());
  if (rc != 0) return fail(sysError("close", tmpPath, errno));
  crashPoint();
  if (!replace) {
    if (auto err = renameNew(kNoDir, tmpPath, kNoDir, path, path)) return fail(*err);
  } else if (!MoveFileExW(wtmp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(replaceError("rename", tmpPath + " " + path, wpath, GetLastError()));
  }
  return std::nullopt;
}

Status copyOpen(HANDLE in, const std::string& from, const std::string& to, const std::string& within,
                bool replace) {
  HandleCloser closer{in};
  if (!regularFile(in)) return notAFile(from);
  return writeVia(to, within, [&](int fd, const std::string& name) -> Status {
    std::vector<char> buf(65536);
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) return lastError("read", from);
      if (n == 0) return std::nullopt;
      if (auto err = writeFd(fd, std::string_view(buf.data(), n), name)) return err;
    }
  }, replace);
}

// The system form of name in the folder dirFd (kNoDir: name as it stands).
std::optional<std::wstring> pathAt(int dirFd, const std::string& name) {
  if (dirFd == kNoDir) return systemPath(name);
  auto d = finalPath(handleOf(dirFd));
  auto w = toWide(name);
  if (!d || !w) return std::nullopt;
  return *d + L"\\" + *w;
}

bool noExclusiveRename(int err) { return err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS; }
bool noHardLink(int err) {
  return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK;
}

// The kind of the entry w, a link not followed: none when nothing is there.
EntryKind kindAt(const std::wstring& w) {
  DWORD a = attributesOf(w);
  if (a == INVALID_FILE_ATTRIBUTES) return EntryKind::none;
  return attrsLink(a) ? EntryKind::link : (a & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::folder : EntryKind::file;
}

// As a system call: 0, or -1 with errno set.
int fromWin32(BOOL ok) {
  if (ok) return 0;
  errno = errnoOfWin32(GetLastError());
  return -1;
}

// Opens a folder for a walk: a link at w is followed (the walk's root) or not.
Result<UniqueFd> openFolder(const std::wstring& w, const std::string& path, bool follow) {
  HANDLE h = openPath(w, kDirAccess, follow ? FILE_FLAG_BACKUP_SEMANTICS : kNoFollow);
  if (h == INVALID_HANDLE_VALUE) return lastError("open", path);
  BY_HANDLE_FILE_INFORMATION bi;
  if (!GetFileInformationByHandle(h, &bi) || !(bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    return sysError("open", path, ENOTDIR);
  }
  return adopt(h, _O_RDONLY, path);
}

Result<UniqueFd> walkDown(UniqueFd dir, std::string at, const std::string& rel, std::string* stoppedAt) {
  auto stop = [&](int err) {
    if (stoppedAt) *stoppedAt = at;
    return sysError("open", at, err);
  };
  for (size_t pos = 0; pos < rel.size();) {
    size_t slash = std::min(rel.find_first_of("/\\", pos), rel.size());
    std::string part = rel.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    at += "/" + part;
    if (part == "..") return stop(EINVAL);
    auto w = toWide(part);
    if (!w) return stop(EINVAL);
    HANDLE h;
    DWORD err = openBelow(handleOf(dir.get()), *w, kDirAccess, FILE_OPEN, FILE_DIRECTORY_FILE, &h);
    if (err != ERROR_SUCCESS) return stop(errnoOfWin32(err));
    if (handleLink(h) || linkBelow(handleOf(dir.get()), *w)) {
      CloseHandle(h);
      return stop(ELOOP);
    }
    auto next = adopt(h, _O_RDONLY, at);
    if (!next) return stop(next.error().errnum);
    dir = std::move(*next);
  }
  return Result<UniqueFd>(std::move(dir));
}

std::mutex folderLocksMu;
// The folder locks tryLock holds, by the descriptor they end with.
std::multimap<int, HANDLE>& folderLocks() {
  static auto* locks = new std::multimap<int, HANDLE>;
  return *locks;
}

// Closes fd and ends the folder locks taken through it.
int closeFd(int fd) {
  {
    std::lock_guard<std::mutex> guard(folderLocksMu);
    auto [from, to] = folderLocks().equal_range(fd);
    for (auto it = from; it != to; ++it) CloseHandle(it->second);
    folderLocks().erase(from, to);
  }
  return _close(fd);
}

bool isConsole(HANDLE h) {
  DWORD mode;
  return GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

}  // namespace

AttributeSource setAttributeSource(AttributeSource source) {
  AttributeSource before = attributeSource;
  attributeSource = source;
  return before;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) closeFd(fd_);
    fd_ = o.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) closeFd(fd_);
}

Result<EntryInfo> entryInfo(const std::string& path) {
  WIDE_PATH(w, path, "lstat");
  HANDLE h = openPath(w, kLookAccess, kNoFollow);
  // Its owner may be hidden from us; its kind and identity still show.
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    h = openPath(w, FILE_READ_ATTRIBUTES, kNoFollow);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (notThere(err)) return EntryInfo{};
    return infoByAttributes(w, path);
  }
  HandleCloser closer{h};
  return infoOfHandle(h, linkByName(w));
}

Result<EntryInfo> entryInfoAt(int dirFd, const std::string& name, const std::string& path) {
  auto w = toWide(name);
  if (!w) return badName("lstat", path);
  HANDLE h;
  DWORD err = openBelow(handleOf(dirFd), *w, kLookAccess, FILE_OPEN, 0, &h);
  if (err == ERROR_ACCESS_DENIED) err = openBelow(handleOf(dirFd), *w, FILE_READ_ATTRIBUTES, FILE_OPEN, 0, &h);
  if (notThere(err)) return EntryInfo{};
  if (err != ERROR_SUCCESS) return winError("lstat", path, err);
  HandleCloser closer{h};
  return infoOfHandle(h, linkBelow(handleOf(dirFd), *w));
}

Result<EntryInfo> openInfo(int fd, const std::string& path) {
  HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return sysError("fstat", path, EBADF);
  return infoOfHandle(h, false);
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
  WIDE_PATH(w, path, "opendir");
  return listWide(w, path);
}

Result<std::vector<DirEntry>> listDirAt(int dirFd, const std::string& path) {
  // Read through the handle itself, from the start: never re-resolved by name.
  HANDLE h = handleOf(dirFd);
  std::vector<DirEntry> out;
  alignas(8) char buf[16384];
  auto cls = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(h, cls, buf, sizeof buf)) {
      DWORD err = GetLastError();
      if (err == ERROR_NO_MORE_FILES) return out;
      return winError("readdir", path, err);
    }
    cls = FileIdBothDirectoryInfo;
    for (size_t at = 0;;) {
      const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buf + at);
      std::wstring_view n(e->FileName, e->FileNameLength / sizeof(wchar_t));
      if (n != L"." && n != L"..")
        if (auto name = toUtf8(n)) {
          DWORD a = e->FileAttributes;
          EntryKind k = attrsLink(a)                         ? EntryKind::link
                        : (a & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::folder
                        : (a & FILE_ATTRIBUTE_DEVICE)    ? EntryKind::other
                                                         : EntryKind::file;
          out.push_back({std::move(*name), k});
        }
      if (e->NextEntryOffset == 0) break;
      at += e->NextEntryOffset;
    }
  }
}

Status removeFile(const std::string& path) {
  WIDE_PATH(w, path, "unlink");
  DWORD a = GetFileAttributesW(w.c_str());
  // A link to a folder is a folder entry: it goes as one, its target untouched.
  BOOL ok = attrsLink(a) && (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(w.c_str()) : DeleteFileW(w.c_str());
  if (!ok && GetLastError() == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES &&
      (a & FILE_ATTRIBUTE_READONLY)) {
    // Read-only stops a delete here, never on the other platform.
    SetFileAttributesW(w.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    ok = DeleteFileW(w.c_str());
  }
  if (!ok) return lastError("unlink", path);
  return std::nullopt;
}

Status removeEmptyDir(const std::string& path) {
  WIDE_PATH(w, path, "rmdir");
  if (!RemoveDirectoryW(w.c_str())) return lastError("rmdir", path);
  return std::nullopt;
}

Status removeAt(int dirFd, const std::string& name, bool folder, const std::string& path) {
  const char* op = folder ? "rmdir" : "unlink";
  auto w = toWide(name);
  if (!w) return badName(op, path);
  HANDLE h;
  constexpr ACCESS_MASK kAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
  DWORD err = openBelow(handleOf(dirFd), *w, kAccess, FILE_OPEN, 0, &h);
  if (err == ERROR_ACCESS_DENIED) {
    // Read-only stops a delete here, never on the other platform: drop it
    // first, by name, as Wine opens no read-only file to change its attributes.
    auto d = finalPath(handleOf(dirFd));
    std::wstring p = d ? *d + L"\\" + *w : L"";
    DWORD a = d ? GetFileAttributesW(p.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) && !attrsLink(a) &&
        SetFileAttributesW(p.c_str(), a & ~FILE_ATTRIBUTE_READONLY))
      err = openBelow(handleOf(dirFd), *w, kAccess, FILE_OPEN, 0, &h);
  }
  if (err != ERROR_SUCCESS) return winError(op, path, err);
  HandleCloser closer{h};
  BY_HANDLE_FILE_INFORMATION bi;
  if (!GetFileInformationByHandle(h, &bi)) return lastError(op, path);
  bool isDir = bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  bool link = (bi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || linkBelow(handleOf(dirFd), *w);
  if (folder && (!isDir || link)) return sysError(op, path, ENOTDIR);
  if (!folder && isDir && !link) return sysError(op, path, EPERM);
  if (bi.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (bi.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO del{TRUE};
  if (!SetFileInformationByHandle(h, FileDispositionInfo, &del, sizeof del)) return lastError(op, path);
  return std::nullopt;
}

Status makeDir(const std::string& path, FileMode) {
  WIDE_PATH(w, path, "mkdir");
  if (!CreateDirectoryW(w.c_str(), nullptr)) return lastError("mkdir", path);
  return std::nullopt;
}

Result<std::string> makeFreshDir(const std::string& prefix) {
  std::string dir;
  for (int tries = 0; tries < 100; tries++) {
    dir = prefix + randomChars(6);
    WIDE_PATH(w, dir, "mkdtemp");
    if (CreateDirectoryW(w.c_str(), nullptr)) return dir;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return lastError("mkdtemp", dir);
  }
  return sysError("mkdtemp", dir, EEXIST);
}

bool tryLock(int fd) {
  HANDLE h = handleOf(fd);
  BY_HANDLE_FILE_INFORMATION bi;
  if (!GetFileInformationByHandle(h, &bi)) return false;
  if (!(bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    OVERLAPPED ov{};
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &ov);
  }
  // A folder takes no byte-range lock: a second handle to it asks the one
  // right no other open asks (adding files) and shares it with nobody, so a
  // second locker meets a sharing violation. Held until fd closes.
  auto d = finalPath(h);
  if (!d) return false;
  HANDLE lock = openPath(*d, FILE_ADD_FILE, kNoFollow, FILE_SHARE_READ | FILE_SHARE_DELETE);
  if (lock == INVALID_HANDLE_VALUE) return false;
  std::lock_guard<std::mutex> guard(folderLocksMu);
  folderLocks().emplace(fd, lock);
  return true;
}

Result<std::string> realPath(const std::string& path) {
  WIDE_PATH(w, path, "realpath");
  HANDLE h = openPath(w, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return lastError("realpath", path);
  HandleCloser closer{h};
  auto f = finalPath(h);
  if (!f) return lastError("realpath", path);
  auto p = programPath(*f);
  if (!p) return badName("realpath", path);
  return *p;
}

Result<UniqueFd> openFileAt(int dirFd, const std::string& name, const std::string& path) {
  auto h = openEntryBelow(dirFd, name, path, GENERIC_READ, 0);
  if (!h) return h.error();
  if (!regularFile(*h)) {
    CloseHandle(*h);
    return notAFile(path);
  }
  return adopt(*h, _O_RDONLY, path);
}

Result<UniqueFd> openAppend(const std::string& path, FileMode) {
  WIDE_PATH(w, path, "open");
  if (linkByName(w)) return sysError("open", path, ELOOP);
  HANDLE h = openPath(w, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OPEN_REPARSE_POINT, kShareAll, OPEN_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return lastError("open", path);
  if (!regularFile(h) || handleLink(h)) {
    CloseHandle(h);
    return Error{"write " + path + ": not a file"};
  }
  return adopt(h, _O_APPEND, path);
}

Result<size_t> readFd(int fd, char* buf, size_t n, const std::string& path) {
  HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return sysError("read", path, EBADF);
  if (n >= 8 && isConsole(h)) {
    // Typed text as UTF-8 whatever the console's code page; a pair is never
    // split. Three bytes at most for each unit read, four for a pair.
    size_t units = n / 3 - 1;
    std::wstring w(units + 1, L'\0');
    DWORD got = 0;
    if (!ReadConsoleW(h, w.data(), static_cast<DWORD>(units), &got, nullptr)) return lastError("read", path);
    if (got > 0 && w[got - 1] >= 0xD800 && w[got - 1] <= 0xDBFF) {
      DWORD more = 0;
      if (ReadConsoleW(h, w.data() + got, 1, &more, nullptr)) got += more;
    }
    w.resize(got);
    std::wstring lf;
    for (size_t i = 0; i < w.size(); i++)
      if (!(w[i] == L'\r' && i + 1 < w.size() && w[i + 1] == L'\n')) lf.push_back(w[i]);
    auto s = toUtf8(lf);
    if (!s) return sysError("read", path, EILSEQ);
    std::copy(s->begin(), s->end(), buf);
    return s->size();
  }
  if (fd <= 2) _setmode(fd, _O_BINARY);
  for (;;) {
    int got = _read(fd, buf, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return sysError("read", path, errno);
  }
}

Status writeFd(int fd, std::string_view data, const std::string& path) {
  HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return sysError("write", path, EBADF);
  if (isConsole(h)) {
    // The console shows UTF-16 as it is, whatever its code page.
    if (auto w = toWide(data)) {
      std::wstring_view rest = *w;
      while (!rest.empty()) {
        DWORD n = 0;
        if (!WriteConsoleW(h, rest.data(), static_cast<DWORD>(std::min<size_t>(rest.size(), 8192)), &n, nullptr))
          return lastError("write", path);
        rest.remove_prefix(n);
      }
      return std::nullopt;
    }
  }
  // Binary: the bytes go out as they are, "\n" never becomes "\r\n".
  if (fd <= 2) _setmode(fd, _O_BINARY);
  while (!data.empty()) {
    int n = _write(fd, data.data(), static_cast<unsigned>(std::min<size_t>(data.size(), 1u << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sysError("write", path, errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return std::nullopt;
}

Status truncateFd(int fd, unsigned long long size, const std::string& path) {
  FILE_END_OF_FILE_INFO eof;
  eof.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &eof, sizeof eof))
    return lastError("truncate", path);
  return std::nullopt;
}

Status syncFd(int fd, const std::string& path) {
  if (!FlushFileBuffers(handleOf(fd))) return lastError("sync", path);
  return std::nullopt;
}

Result<std::string> readFileBounded(const std::string& path, size_t cap) {
  WIDE_PATH(w, path, "open");
  // Looked at before opening, so that no folder or device is ever read.
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return lastError("open", path);
  if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return notAFile(path);
  HANDLE h = openPath(w, GENERIC_READ, 0);
  if (h == INVALID_HANDLE_VALUE) return lastError("open", path);
  return readOpen(h, path, cap);
}

Result<std::string> readFileBelow(const std::string& path, const std::string& root, size_t cap) {
  auto dir = openDirNoLinks(dirName(path), root);
  if (!dir) return dir.error();
  auto h = openEntryBelow(dir->get(), baseName(path), path, GENERIC_READ, 0);
  if (!h) return h.error().errnum == ELOOP ? linkError(path) : h.error();
  return readOpen(*h, path, cap);
}

Status makeDirs(const std::string& dirIn, FileMode) {
  std::string dir = trimSlashes(dirIn);
  std::replace(dir.begin(), dir.end(), '\\', '/');
  if (dir.empty()) return std::nullopt;
  std::vector<size_t> missing;
  size_t end = dir.size();
  for (;;) {
    std::string part = dir.substr(0, end);
    WIDE_PATH(w, part, "mkdir");
    DWORD a = GetFileAttributesW(w.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
      if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return Error{"mkdir " + part + ": not a directory"};
      break;
    }
    DWORD err = GetLastError();
    if (!notThere(err)) return winError("mkdir", part, err);
    missing.push_back(end);
    size_t slash = dir.find_last_of('/', end - 1);
    while (slash != std::string::npos && slash > 0 && dir[slash - 1] == '/') slash--;
    if (slash == std::string::npos || slash == 0) break;
    end = slash;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    std::string part = dir.substr(0, *it);
    WIDE_PATH(w, part, "mkdir");
    crashPoint();
    if (!CreateDirectoryW(w.c_str(), nullptr)) {
      DWORD err = GetLastError();
      DWORD a = GetFileAttributesW(w.c_str());
      if (err == ERROR_ALREADY_EXISTS && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) continue;
      return winError("mkdir", part, err);
    }
  }
  return std::nullopt;
}

Status checkWithin(const std::string& dirIn, const std::string& root) {
  auto realRoot = realPath(root);
  if (!realRoot) return realRoot.error();
  std::string dir = trimSlashes(dirIn);
  std::string probe = dir;
  Result<std::string> real = realPath(probe);
  while (!real) {
    if (real.error().errnum != ENOENT) return real.error();
    size_t slash = probe.find_last_of("/\\");
    if (slash == std::string::npos || probe == ".") return real.error();
    probe = slash == 0 ? "/" : probe.substr(0, slash);
    real = realPath(probe);
  }
  // Names differ only by case here: the same entry.
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  std::string r = lower(trimSlashes(*realRoot)), d = lower(*real);
  bool inside = d == r || (d.size() > r.size() && d.compare(0, r.size(), r) == 0 && (d[r.size()] == '/' || r.back() == '/'));
  if (!inside)
    return Error{"folder " + dir + " lies outside " + *realRoot + " (it is " + *real + ")", ErrKind::outsideHome};
  return std::nullopt;
}

Status writeFileSafe(const std::string& path, std::string_view data, FileMode, const std::string& within) {
  return writeVia(path, within, [&](int fd, const std::string& name) { return writeFd(fd, data, name); });
}

Status copyFileSafe(const std::string& from, const std::string& to, FileMode, const std::string& within) {
  auto in = openReadNoFollow(from);
  if (!in) return in.error();
  return copyOpen(*in, from, to, within, true);
}

Status copyFileNew(int fromDir, const std::string& name, const std::string& to, FileMode,
                   const std::string& within) {
  auto in = openEntryBelow(fromDir, name, name, GENERIC_READ, 0);
  if (!in) return in.error();
  return copyOpen(*in, name, to, within, false);
}

const RenameCalls& systemRenameCalls() {
  static const RenameCalls calls{
      // MoveFileExW without MOVEFILE_REPLACE_EXISTING never replaces: the exclusive rename itself.
      [](int fromDir, const char* from, int toDir, const char* to) {
        auto f = pathAt(fromDir, from), t = pathAt(toDir, to);
        if (!f || !t) {
          errno = ENOENT;
          return -1;
        }
        return fromWin32(MoveFileExW(f->c_str(), t->c_str(), MOVEFILE_WRITE_THROUGH));
      },
      [](int fromDir, const char* from, int toDir, const char* to) {
        auto f = pathAt(fromDir, from), t = pathAt(toDir, to);
        if (!f || !t) {
          errno = ENOENT;
          return -1;
        }
        return fromWin32(CreateHardLinkW(t->c_str(), f->c_str(), nullptr));
      },
  };
  return calls;
}

Status renameNewWith(const RenameCalls& calls, int fromDir, const std::string& from, int toDir,
                     const std::string& to, const std::string& toPath) {
  if (calls.exclusive(fromDir, from.c_str(), toDir, to.c_str()) == 0) return std::nullopt;
  int err = errno;
  if (!noExclusiveRename(err)) return sysError("rename", toPath, err);
  auto f = pathAt(fromDir, from), t = pathAt(toDir, to);
  if (!f || !t) return sysError("rename", toPath, ENOENT);
  EntryKind k = kindAt(*f);
  if (k == EntryKind::none) return sysError("rename", toPath, ENOENT);
  if (k != EntryKind::folder) {
    if (calls.link(fromDir, from.c_str(), toDir, to.c_str()) == 0) {
      if (DeleteFileW(f->c_str())) return std::nullopt;
      err = errnoOfWin32(GetLastError());
      DeleteFileW(t->c_str());
      return sysError("rename", toPath, err);
    }
    err = errno;
    if (!noHardLink(err)) return sysError("rename", toPath, err);
  }
  if (kindAt(*t) != EntryKind::none) return sysError("rename", toPath, EEXIST);
  if (!MoveFileExW(f->c_str(), t->c_str(), MOVEFILE_WRITE_THROUGH)) return lastError("rename", toPath);
  return std::nullopt;
}

Status renameNew(int fromDir, const std::string& from, int toDir, const std::string& to,
                 const std::string& toPath) {
  return renameNewWith(systemRenameCalls(), fromDir, from, toDir, to, toPath);
}

Status renameNew(const std::string& from, const std::string& to) {
  return renameNew(kNoDir, from, kNoDir, to, from + " " + to);
}

void removeStaleTemps(const std::string& path) {
  auto [dir, base] = splitPath(path);
  auto w = systemPath(dir);
  if (w) sweepTemps(*w, dir, base);
}

void removeStaleTempsAt(int dirFd, const std::string& base) {
  auto entries = listDirAt(dirFd, ".");
  if (!entries) return;
  for (const auto& e : *entries) {
    if (e.kind != EntryKind::file || !isTempNameOf(e.name, base)) continue;
    HANDLE h;
    // Refused while a writer holds it: it does not share its deletion.
    if (openBelow(handleOf(dirFd), *toWide(e.name), DELETE, FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE,
                  &h) != ERROR_SUCCESS)
      continue;
    crashPoint();
    CloseHandle(h);
  }
}

Result<UniqueFd> openParentDir(int dirFd, const std::string& path) {
  auto w = finalPath(handleOf(dirFd));
  if (!w) return lastError("open", path + "/..");
  size_t slash = w->find_last_of(L'\\');
  // A drive's root is its own parent, as "/" is.
  std::wstring parent = slash == std::wstring::npos || slash + 1 == w->size() ? *w : w->substr(0, slash);
  if (parent.size() == 6 && parent.starts_with(L"\\\\?\\")) parent += L'\\';  // "\\?\C:" names no folder
  return openFolder(parent, path + "/..", false);
}

Result<UniqueFd> openDirBelow(const std::string& root, const std::string& rel, std::string* stoppedAt) {
  std::string at = trimSlashes(root);
  auto w = systemPath(at);
  auto dir = w ? openFolder(*w, at, true) : Result<UniqueFd>(badName("open", at));
  if (!dir) {
    if (stoppedAt) *stoppedAt = at;
    return dir.error();
  }
  return walkDown(std::move(*dir), at, rel, stoppedAt);
}

Result<UniqueFd> openDirAt(int dirFd, const std::string& rel) {
  HANDLE dup;
  if (!DuplicateHandle(GetCurrentProcess(), handleOf(dirFd), GetCurrentProcess(), &dup, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return lastError("open", ".");
  auto dir = adopt(dup, _O_RDONLY, ".");
  if (!dir) return dir.error();
  return walkDown(std::move(*dir), ".", rel, nullptr);
}

Status exchangePaths(const std::string& a, const std::string& b) {
  crashPoint();
  // No Windows file system swaps two names in one step.
  return sysError("exchange", a + " " + b, ENOSYS);
}

void syncDir(const std::string& dir) {
  // Renames are journalled with MOVEFILE_WRITE_THROUGH; a folder handle
  // flushes only with write access, which a folder in use may refuse.
  auto w = systemPath(dir);
  if (!w) return;
  HANDLE h = openPath(*w, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return;
  FlushFileBuffers(h);
  CloseHandle(h);
}

}  // namespace tolvi
