#include "sys/trash.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "base/crash_point.h"
#include "base/files.h"

namespace tolvi {
namespace {

bool taken(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string trashPath(const std::string& home) { return home + "/.Trash"; }

Status makeTrash(const std::string& home) {
  // A linked Trash would send what is taken away out of the home folder.
  std::string trash = trashPath(home);
  if (auto err = checkNoLinks(trash, home)) return err;
  if (auto err = makeDirs(trash, 0700)) return err;
  return checkNoLinks(trash, home);
}

std::string freeName(const std::string& dir, const std::string& name) {
  std::string path = dir + "/" + name;
  for (int n = 2; taken(path); n++) path = dir + "/" + freeNameVariant(name, n);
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

Status trashOrDelete(const Machine& m, const std::string& path, const std::string& stem) {
  // What lies behind a link, or outside the home, is not ours to take away.
  if (auto err = checkNoLinks(path, m.home)) return err;
  auto made = makeTrash(m.home);
  // A linked Trash is the user's to mend: nothing goes through it, and
  // nothing is deleted for want of it either.
  if (made && !made->link.empty()) return made;
  if (!made) {
    auto moved = moveToTrash(m.home, path, stem + "." + std::to_string(m.now()));
    if (moved) return std::nullopt;
    if (!moved.error().link.empty()) return moved.error();
  }
  if (auto err = checkNoLinks(path, m.home)) return err;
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
