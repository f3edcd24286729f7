#include "sys/trash.h"

#include <cerrno>

#include "base/crash_point.h"
#include "base/files.h"
#include "base/paths.h"

namespace tolvi {
namespace {

bool taken(const std::string& path) {
  auto info = entryInfo(path);
  return info && info->kind != EntryKind::none;
}

// The longest name a folder entry may have, in bytes (NAME_MAX of the file
// systems a Mac writes to; NTFS counts 255 UTF-16 units, never fewer bytes).
constexpr size_t kNameMax = 255;

}  // namespace

std::string freeNameVariant(const std::string& name, int n) {
  if (n < 2) return name;
  std::string suffix = "-" + std::to_string(n);
  size_t keep = name.size();
  if (keep + suffix.size() > kNameMax) {
    keep = kNameMax > suffix.size() ? kNameMax - suffix.size() : 0;
    // Never half a character: back off over UTF-8 continuation bytes.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) keep--;
  }
  return name.substr(0, keep) + suffix;
}

Status makeTrash(const std::string& home) {
  // A linked Trash would send what is taken away out of the home folder.
  std::string trash = trashPath(home);
  if (auto err = checkNoLinks(trash, home)) return err;
  if (auto err = makeDirs(trash, 0700)) return err;
  return checkNoLinks(trash, home);
}

std::string freeName(const std::string& dir, const std::string& name) {
  std::string path = joinPath(dir, name);
  for (int n = 2; taken(path); n++) path = joinPath(dir, freeNameVariant(name, n));
  return path;
}

Result<std::string> moveInto(const std::string& path, const std::string& dir,
                             const std::string& name) {
  Status err;
  // Someone may take the name between the look and the rename: look again.
  for (int tries = 0; tries < 100; tries++) {
    std::string to = freeName(dir, name);
    crashPoint();
    err = renameNew(path, to);
    if (!err) return to;
    if (err->errnum != EEXIST) break;
  }
  return *err;
}

Result<std::string> moveToTrash(const std::string& home, const std::string& path,
                                const std::string& name) {
  std::string trash = trashPath(home);
  if (auto err = checkNoLinks(trash, home)) return *err;
  return moveInto(path, trash, name);
}

}  // namespace tolvi
