#include "leftovers/stash.h"

#include <unistd.h>

#include "base/crash_point.h"
#include "base/files.h"
#include "base/paths.h"
#include "sys_darwin/trash.h"

namespace tolvi {

std::string stashTarget(const std::string& path, const std::string& home,
                        const std::string& backup) {
  auto rel = relPath(home, path);
  if (!rel || *rel == ".." || rel->starts_with("../")) {
    std::string outside = cleanPath(path);
    if (outside.starts_with("/")) outside.erase(0, 1);
    std::erase(outside, ':');
    return joinPath(joinPath(backup, "_"), outside);
  }
  return joinPath(backup, *rel);
}

Status stash(const std::string& path, const std::string& home, const std::string& backup) {
  std::string target = stashTarget(path, home, backup);
  size_t slash = target.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
  if (auto err = makeDirs(dir, 0700)) return err;
  // Two runs in one second share the folder: a rename must never replace.
  auto moved = moveInto(path, dir, target.substr(slash + 1));
  if (!moved) return moved.error();
  return std::nullopt;
}

void afterStash(const std::string& path) {
  if (path.find("/WebsiteData/Default/") == std::string::npos) return;
  size_t slash = path.find_last_of('/');
  crashPoint();
  rmdir(path.substr(0, slash).c_str());  // only an empty folder goes
}

std::string pretty(const std::string& path, const std::string& home) {
  auto rel = relPath(home, path);
  if (!rel || rel->starts_with("..")) return path;
  return *rel == "." ? "~" : "~/" + *rel;
}

}  // namespace tolvi
