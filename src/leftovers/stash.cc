#include "leftovers/stash.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/crash_point.h"
#include "base/files.h"
#include "base/paths.h"
#include "sys/backup_layout.h"
#include "sys/trash.h"

namespace tolvi {

Result<std::string> reserveBackup(const std::string& base, const std::string& home) {
  std::string trash = dirName(base);
  std::string name = baseName(base);
  if (auto err = checkNoLinks(trash, home)) return *err;
  if (auto err = makeDirs(trash, 0700)) return *err;
  if (auto err = checkNoLinks(trash, home)) return *err;
  for (int n = 1;; n++) {
    std::string path = trash + "/" + freeNameVariant(name, n);
    crashPoint();
    // A link at path is an entry there too, passed over.
    auto err = makeDir(path, 0700);
    if (!err) return path;
    if (err->kind != ErrKind::exists || n >= 10000) return *err;
  }
}

Result<std::string> stash(const std::string& path, const std::string& home,
                          const std::string& backup) {
  std::string target = backupPlace(path, home, backup);
  std::string dir = dirName(target);
  std::string fromDir = dirName(normalPath(path));
  // A folder on the way swapped for a link would move someone else's files in.
  auto rel = relPath(home, fromDir);
  if (rel && *rel != ".." && !rel->starts_with("../"))
    if (auto err = checkNoLinks(fromDir, home)) return *err;
  if (auto err = checkNoLinks(dir, backup)) return *err;
  if (auto err = makeDirs(dir, 0700)) return *err;
  if (auto err = checkNoLinks(dir, backup)) return *err;
  // Nothing in the backup is ever replaced: a rename that would fails instead.
  return moveInto(path, dir, baseName(target));
}

bool dropIfEmpty(const std::string& backup) {
  std::vector<std::string> dirs;
  std::error_code ec;
  // Links are not followed: only the backup's own folders are looked at.
  for (auto it = std::filesystem::recursive_directory_iterator(backup, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) dirs.push_back(it->path().string());
  // Deepest first, so that a folder is empty when its turn comes.
  std::sort(dirs.begin(), dirs.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  dirs.push_back(backup);
  for (const auto& d : dirs) {
    crashPoint();
    (void)removeEmptyDir(d);  // only an empty folder goes
  }
  auto left = entryInfo(backup);
  return left && left->kind == EntryKind::none;
}

void afterStash(const std::string& path) {
  if (path.find("/WebsiteData/Default/") == std::string::npos) return;
  crashPoint();
  (void)removeEmptyDir(dirName(path));  // only an empty folder goes
}

}  // namespace tolvi
