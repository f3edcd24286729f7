#include "sys/backup_layout.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/files.h"
#include "sys/trash.h"

namespace tolvi {

std::vector<std::string> backupDirsNewestFirst(const std::string& home) {
  std::string trash = trashPath(home);
  if (checkNoLinks(trash, home)) return {};
  std::vector<std::pair<std::pair<std::string, unsigned long long>, std::string>> found;
  DIR* d = opendir(trash.c_str());
  if (!d) return {};
  while (struct dirent* e = readdir(d)) {
    auto key = backupKey(e->d_name);
    if (!key) continue;
    struct stat st;
    std::string path = trash + "/" + e->d_name;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    found.emplace_back(std::move(*key), std::move(path));
  }
  closedir(d);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

bool holdsItems(const std::string& dir) {
  UniqueFd root(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (root.get() < 0) return true;  // what it holds cannot be seen, so it may hold anything
  // Without recursion, and never into a link: each folder is reached part by
  // part from the top.
  std::vector<std::string> stack = {""};
  while (!stack.empty()) {
    std::string rel = std::move(stack.back());
    stack.pop_back();
    auto at = openDirAt(root.get(), rel);
    DIR* d = at ? fdopendir(at->get()) : nullptr;
    if (!d) return true;
    int fd = at->release();  // closedir closes it
    bool item = false;
    while (struct dirent* e = readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      if (!S_ISDIR(st.st_mode)) {
        item = true;
        break;
      }
      stack.push_back(rel.empty() ? std::string(name) : rel + "/" + std::string(name));
    }
    closedir(d);
    if (item) return true;
  }
  return false;
}

}  // namespace tolvi
