#include "sys/trash.h"

#include <filesystem>

#include "base/crash_point.h"
#include "base/files.h"

namespace tolvi {

std::string trashPath(const std::string& home) { return home + "/.Trash"; }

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
