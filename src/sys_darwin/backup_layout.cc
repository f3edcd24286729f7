#include "sys/backup_layout.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/files.h"
#include "base/paths.h"
#include "sys/places.h"
#include "sys/trash.h"

namespace tolvi {
namespace {

bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The sort key of a backup folder's name: its stamp and run number; none for
// a name another program, or a person, gave.
std::optional<std::pair<std::string, unsigned long long>> backupKey(std::string_view name) {
  if (!name.starts_with(kBackupPrefix)) return std::nullopt;
  std::string_view rest = name.substr(kBackupPrefix.size());
  if (rest.size() < 15 || !digits(rest.substr(0, 8)) || rest[8] != '-' || !digits(rest.substr(9, 6)))
    return std::nullopt;
  std::string stamp(rest.substr(0, 15));
  rest.remove_prefix(15);
  if (rest.empty()) return std::pair(stamp, 1ULL);
  // Run numbers stay small; a longer run of digits is no name of ours.
  if (rest[0] != '-' || !digits(rest.substr(1)) || rest.size() > 10) return std::nullopt;
  return std::pair(stamp, std::stoull(std::string(rest.substr(1))));
}

// A top name the backup keeps for itself, or one that looks escaped.
bool reservedTop(std::string_view name) {
  return name == kOutsideDir || name == kRecordFile || name.starts_with(kEscapeMark);
}

}  // namespace

std::string backupFolder(const std::string& home, const std::string& stamp) {
  return joinPath(trashPath(home), std::string(kBackupPrefix) + stamp);
}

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

std::string newestBackupDir(const std::string& home) {
  auto all = backupDirsNewestFirst(home);
  return all.empty() ? "" : all.front();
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

std::vector<std::string> backupsWithItems(const std::string& home) {
  std::vector<std::string> out;
  for (auto& dir : backupDirsNewestFirst(home))
    if (holdsItems(dir)) out.push_back(std::move(dir));
  return out;
}

std::string cacheFolderRel(const std::string& home) {
  auto rel = relPath(home, dirName(wordCacheDb(home)));
  return rel ? *rel : "";
}

std::string backupPlace(const std::string& path, const std::string& home, const std::string& backup) {
  auto rel = relPath(home, path);
  if (!rel || *rel == ".." || rel->starts_with("../")) {
    std::string outside = normalPath(path);
    if (outside.starts_with("/")) outside.erase(0, 1);
    std::erase(outside, ':');
    return joinPath(joinPath(backup, kOutsideDir), outside);
  }
  std::string_view top = std::string_view(*rel).substr(0, rel->find('/'));
  if (*rel != "." && reservedTop(top)) return joinPath(backup, std::string(kEscapeMark) + *rel);
  return joinPath(backup, *rel);
}

std::optional<std::string> homeNameOf(std::string_view topName) {
  if (topName == kOutsideDir || topName == kRecordFile) return std::nullopt;
  if (topName.starts_with(kEscapeMark) && topName.size() > kEscapeMark.size())
    return std::string(topName.substr(kEscapeMark.size()));
  return std::string(topName);
}

}  // namespace tolvi
