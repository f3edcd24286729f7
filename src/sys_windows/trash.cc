#include "sys/trash.h"

#include <windows.h>
#include <shellapi.h>

#include <cerrno>

#include "base/crash_point.h"
#include "base/files.h"
#include "base/paths.h"
#include "sys_windows/listing.h"
#include "sys_windows/folders.h"
#include "sys_windows/wide.h"

namespace tolvi {
namespace {

bool taken(const std::string& path) { return syswin::attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

// Into the Recycle Bin, without a word to the user and undoable; where the
// volume has none the shell deletes instead. False when it did neither.
bool recycle(const std::string& path) {
  std::wstring from = syswin::widen(syswin::backslashed(path));
  // The shell takes no \\?\ form: a longer path is deleted by ourselves.
  if (from.size() >= MAX_PATH) return false;
  from.push_back(L'\0');  // the list of names ends in two NULs
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_ALLOWUNDO | FOF_NO_UI;
  return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted && !taken(path);
}

}  // namespace

// The temporary folder's default place (%LOCALAPPDATA%\Temp): the repair's
// backups go there when %TEMP% lies outside home.
std::string trashPath(const std::string& home) { return joinPath(localAppData(home), "Temp"); }

// The Recycle Bin keeps its own names: stem is not needed.
Status trashOrDelete(const Machine& m, const std::string& path, const std::string&) {
  // What lies behind a junction or a link, or outside home, is not ours.
  if (auto err = checkNoLinks(path, m.home)) return err;
  if (!taken(path)) return sysError("remove", path, ENOENT);
  crashPoint();
  if (recycle(path)) return std::nullopt;
  if (auto err = checkNoLinks(path, m.home)) return err;
  crashPoint();
  return syswin::removeTree(path);
}

}  // namespace tolvi
