#include "sys_darwin/trash.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/crash_point.h"
#include "base/files.h"
#include "base/os.h"

namespace tolvi {
namespace {

bool taken(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// rename that fails with EEXIST instead of replacing the target.
int renameExclusive(const std::string& from, const std::string& to) {
  int rc = renameAtExclusive(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
  if (rc == 0 || (errno != EINVAL && errno != ENOSYS)) return rc;
  // A file system without the flag: check first, the small race accepted.
  if (taken(to)) {
    errno = EEXIST;
    return -1;
  }
  return rename(from.c_str(), to.c_str());
}

// The longest name a folder entry may have, in bytes (NAME_MAX of the file
// systems a Mac writes to).
constexpr size_t kNameMax = 255;

}  // namespace

int renameNoReplace(const std::string& from, const std::string& to) { return renameExclusive(from, to); }

std::string trashPath(const std::string& home) { return home + "/.Trash"; }

Status makeTrash(const std::string& home) {
  // A linked Trash would send what is taken away out of the home folder.
  std::string trash = trashPath(home);
  if (auto err = checkNoLinks(trash, home)) return err;
  if (auto err = makeDirs(trash, 0700)) return err;
  return checkNoLinks(trash, home);
}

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

std::string freeName(const std::string& dir, const std::string& name) {
  std::string path = dir + "/" + name;
  for (int n = 2; taken(path); n++) path = dir + "/" + freeNameVariant(name, n);
  return path;
}

Result<std::string> moveInto(const std::string& path, const std::string& dir,
                             const std::string& name) {
  std::string to;
  // Someone may take the name between the look and the rename: look again.
  for (int tries = 0; tries < 100; tries++) {
    to = freeName(dir, name);
    crashPoint();
    if (renameExclusive(path, to) == 0) return to;
    if (errno != EEXIST) break;
  }
  return sysError("rename", path + " " + to, errno);
}

Result<std::string> moveToTrash(const std::string& home, const std::string& path,
                                const std::string& name) {
  std::string trash = trashPath(home);
  if (auto err = checkNoLinks(trash, home)) return *err;
  return moveInto(path, trash, name);
}

Status trashOrDelete(const Machine& m, const std::string& path, const std::string& stem) {
  auto made = makeTrash(m.home);
  // A linked Trash is the user's to mend: nothing goes through it, and
  // nothing is deleted for want of it either.
  if (made && !made->link.empty()) return made;
  if (!made) {
    auto moved = moveToTrash(m.home, path, stem + "." + std::to_string(m.now()));
    if (moved) return std::nullopt;
    if (!moved.error().link.empty()) return moved.error();
  }
  std::error_code ec;
  crashPoint();
  if (std::filesystem::remove_all(path, ec) == 0 && !ec)
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) {
    Error e{"remove " + path + ": " + ec.message()};
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
      e.kind = errnoKind(ec.value());
    return e;
  }
  return std::nullopt;
}

}  // namespace tolvi
