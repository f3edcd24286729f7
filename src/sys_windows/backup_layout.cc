/*
 * Finds the backup folders below the folder trashPath names and tells whether a folder still holds
 * anything. Both functions read folders through syswin::listDir and pass over reparse points, so a
 * junction is neither taken for a backup nor followed out of the tree.
 */
#include "sys/backup_layout.h"

#include <algorithm>

#include "base/files.h"
#include "base/paths.h"
#include "sys/trash.h"
#include "sys_windows/listing.h"

namespace tolvi {

std::vector<std::string> backupDirsNewestFirst(const std::string& home) {
  std::string trash = trashPath(home);
  // An error from the link check gives an empty list, just like a folder without backups.
  if (checkNoLinks(trash, home)) return {};
  std::vector<std::pair<std::pair<std::string, unsigned long long>, std::string>> found;
  syswin::listDir(trash, [&](const std::string& name, DWORD attrs) {
    auto key = backupKey(name);
    if (key && (attrs & FILE_ATTRIBUTE_DIRECTORY) && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT))
      found.emplace_back(std::move(*key), joinPath(trash, name));
    return true;
  });
  // Keys compare by their text and then by their number, both descending: of two backups from the
  // same second, the one ending in -3 comes before the one without a suffix.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

// Empty folders do not count, however deep: a/b alone gives false, a/b/item gives true. The first
// item ends the walk, and a subfolder that cannot be listed also gives true.
bool holdsItems(const std::string& dir) {
  DWORD top = syswin::attributesOf(dir);
  // What it holds cannot be seen, so it may hold anything.
  if (top == INVALID_FILE_ATTRIBUTES || !(top & FILE_ATTRIBUTE_DIRECTORY) || (top & FILE_ATTRIBUTE_REPARSE_POINT))
    return true;
  std::vector<std::string> stack = {dir};
  while (!stack.empty()) {
    std::string at = std::move(stack.back());
    stack.pop_back();
    bool item = false;
    bool listed = syswin::listDir(at, [&](const std::string& name, DWORD attrs) {
      // A junction or a link counts as an item: it is never entered.
      if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        item = true;
        return false;
      }
      stack.push_back(joinPath(at, name));
      return true;
    });
    if (!listed || item) return true;
  }
  return false;
}

}  // namespace tolvi
