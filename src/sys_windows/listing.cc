/*
 * Lists folders and deletes trees through the wide Win32 calls, treating a junction or link as a
 * single entry. removeTree ties the parts together: listDir hands it names with their attributes,
 * removeEntry deletes files and links at once, and subfolders wait on a stack until they are
 * empty.
 */
#include "sys_windows/listing.h"

#include <vector>

#include "base/paths.h"
#include "sys_windows/wide.h"

namespace tolvi::syswin {
namespace {

// Reads GetLastError itself, so it must be called straight after the failed call, before another
// one can overwrite the code.
Error lastError(const std::string& op, const std::string& path) { return sysError(op, path, errnoOf(GetLastError())); }

// A read-only entry cannot be deleted until the flag is cleared.
void clearReadOnly(const std::string& path, DWORD attrs) {
  if (attrs & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(sysPath(path).c_str(), attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

// A junction carries the directory attribute and so goes to RemoveDirectoryW, which removes the
// link and leaves its target alone.
Status removeEntry(const std::string& path, DWORD attrs) {
  clearReadOnly(path, attrs);
  BOOL ok = (attrs & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(sysPath(path).c_str())
                                               : DeleteFileW(sysPath(path).c_str());
  if (!ok) return lastError("remove", path);
  return std::nullopt;
}

}  // namespace

bool listDir(const std::string& dir, const std::function<bool(const std::string&, DWORD)>& each) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW(sysPath(joinPath(dir, "*")).c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                              nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  do {
    std::wstring_view n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    // Stopping early still ends in true; false is kept for a folder whose listing could not be
    // opened.
    if (!each(narrow(n), fd.dwFileAttributes)) break;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return true;
}

DWORD attributesOf(const std::string& path) { return GetFileAttributesW(sysPath(path).c_str()); }

Status removeTree(const std::string& path) {
  DWORD top = attributesOf(path);
  if (top == INVALID_FILE_ATTRIBUTES) return lastError("remove", path);
  if (!(top & FILE_ATTRIBUTE_DIRECTORY) || (top & FILE_ATTRIBUTE_REPARSE_POINT)) return removeEntry(path, top);
  // Without recursion: a folder is removed once what it holds is gone.
  struct Dir {
    std::string path;
    DWORD attrs;
    bool listed;
  };
  std::vector<Dir> stack{{path, top, false}};
  while (!stack.empty()) {
    Dir& d = stack.back();
    if (d.listed) {
      // Copied because pop_back destroys the element d refers to.
      Dir done = d;
      stack.pop_back();
      if (auto err = removeEntry(done.path, done.attrs)) return err;
      continue;
    }
    // Each folder is met twice. For a holding b, a is marked and listed, b goes on top and is
    // removed first, and then a comes up again, now empty.
    d.listed = true;
    std::string dir = d.path;
    Status err;
    std::vector<Dir> sub;
    // The result is not checked: if the folder cannot be listed and still holds something,
    // removing it on the second visit gives the error.
    listDir(dir, [&](const std::string& name, DWORD attrs) {
      std::string p = joinPath(dir, name);
      if ((attrs & FILE_ATTRIBUTE_DIRECTORY) && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        sub.push_back({p, attrs, false});
        return true;
      }
      err = removeEntry(p, attrs);
      return !err;
    });
    if (err) return err;
    // Done after the last use of d, since push_back may move the stack's elements and leave the
    // reference dangling.
    for (auto& s : sub) stack.push_back(std::move(s));
  }
  return std::nullopt;
}

}  // namespace tolvi::syswin
