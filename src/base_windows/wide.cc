/*
 * Carries text, paths and error codes across the edge to Windows. toWide and toUtf8 are strict and
 * give nothing for malformed input; systemPath and programPath build on them and pass that nothing
 * on, so callers have to test the result. Failures run through winError, which maps the code to an
 * errno, lets sysError build the Error and then adjusts its text. No state is kept between calls.
 */
#include "base_windows/wide.h"

#include <cerrno>

#include "base/paths.h"
#include "base/utf8.h"

namespace tolvi {

std::optional<std::wstring> toWide(std::string_view s) {
  std::wstring out;
  // One reservation is enough: a rune of one to three bytes becomes one unit, a rune of four bytes
  // two.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto [r, len] = decodeRune(s, i);
    if (r < 0) return std::nullopt;
    i += len;
    // Above the basic plane a rune takes two units. U+1D11E less 0x10000 is 0xD11E: the upper
    // bits, 0x34, give 0xD834 and the lower ten, 0x11E, give 0xDD1E.
    if (r >= 0x10000) {
      r -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (r >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (r & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(r));
    }
  }
  return out;
}

std::optional<std::string> toUtf8(std::wstring_view w) {
  std::string out;
  out.reserve(w.size());
  for (size_t i = 0; i < w.size(); i++) {
    long c = static_cast<unsigned short>(w[i]);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= w.size()) return std::nullopt;
      long lo = static_cast<unsigned short>(w[i + 1]);
      if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
      // Undoes the split in toWide: 0xD834 0xDD1E gives 0x10000 + 0xD000 + 0x11E = 0x1D11E. The
      // i++ then steps over the low half, which would otherwise be refused as a lone one.
      c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
      i++;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
    appendRune(out, c);
  }
  return out;
}

namespace {

// Below this the plain form works for every call; CreateDirectoryW stops 12 short of MAX_PATH.
constexpr size_t kPlainMax = MAX_PATH - 12;

bool isSep(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::optional<std::wstring> systemPath(std::string_view path) {
  auto w = toWide(path);
  if (!w) return std::nullopt;
  // Already in the long form: returned before the slash loop, so it stays exactly as given.
  if (w->starts_with(L"\\\\?\\")) return w;
  for (wchar_t& c : *w)
    if (c == L'/') c = L'\\';
  // The separator after the colon is required: "C:x" is relative to the drive's current folder and
  // cannot take the prefix.
  bool drive = w->size() >= 3 && (*w)[1] == L':' && isSep((*w)[2]) &&
               (((*w)[0] >= L'A' && (*w)[0] <= L'Z') || ((*w)[0] >= L'a' && (*w)[0] <= L'z'));
  bool share = w->size() > 2 && (*w)[0] == L'\\' && (*w)[1] == L'\\' && (*w)[2] != L'.' && (*w)[2] != L'?';
  if (w->size() < kPlainMax || !(drive || share)) return w;
  // The long form is taken as it stands: no "." or ".." is resolved in it, so resolve them here.
  std::string norm = normalPath(share ? path.substr(2) : path);
  auto n = toWide(norm);
  for (wchar_t& c : *n)
    if (c == L'/') c = L'\\';
  return (share ? L"\\\\?\\UNC\\" : L"\\\\?\\") + *n;
}

std::optional<std::string> programPath(std::wstring_view path) {
  // Tested before the shorter prefix, which such a path also begins with. The rest takes the plain
  // route: srv\sh\f becomes srv/sh/f, then //srv/sh/f.
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    auto rest = programPath(path.substr(8));
    if (!rest) return std::nullopt;
    return "//" + *rest;
  }
  if (path.starts_with(L"\\\\?\\")) path.remove_prefix(4);
  auto s = toUtf8(path);
  if (!s) return std::nullopt;
  for (char& c : *s)
    if (c == '\\') c = '/';
  return s;
}

// A code that is not listed ends as EINVAL, not 0, so an unknown failure cannot pass for success.
int errnoOfWin32(DWORD err) {
  switch (err) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_MOD_NOT_FOUND:
    case ERROR_PROC_NOT_FOUND:
      return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE:
      return EBUSY;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_REPARSE_TAG_INVALID:
    case ERROR_NOT_A_REPARSE_POINT:
    case 681:  // ERROR_STOPPED_ON_SYMLINK
      return ELOOP;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOTSUP;
    case ERROR_CALL_NOT_IMPLEMENTED: return ENOSYS;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_TOO_MANY_LINKS: return EMLINK;
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT:
      return ETIMEDOUT;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NO_UNICODE_TRANSLATION:
    default:
      return EINVAL;
  }
}

Error winError(const std::string& op, const std::string& path, DWORD err) {
  Error e = sysError(op, path, errnoOfWin32(err));
  // ERROR_BUSY and ERROR_USER_MAPPED_FILE become EBUSY too, but keep sysError's text with the
  // number added.
  if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION) {
    e.text = op + " " + path + ": the file is open in another program";
    e.kind = ErrKind::busy;
  } else {
    e.text += " (Windows error " + std::to_string(err) + ")";
  }
  return e;
}

// Call it straight after the failing call: a later Win32 call on the same thread can replace the
// code.
Error lastError(const std::string& op, const std::string& path) { return winError(op, path, GetLastError()); }

}  // namespace tolvi
