/*
 * Names backup folders, finds them again and maps items in and out of them. A run's stamp becomes
 * a folder name, and the same form is parsed back into a sort key, which orders the listing that
 * the newest-folder and holds-items lookups build on. Home paths are mapped to places in a backup,
 * and top names are mapped back by the inverse rule; both directions must agree on the reserved
 * names and the mark, or an item would come back under another name. No state is kept between
 * calls: each one reads the disk anew.
 */
#include "sys/backup_layout.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/files.h"
#include "base/paths.h"
#include "sys/places.h"

namespace tolvi {
namespace {

bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A top name the backup keeps for itself, or one that looks escaped.
bool reservedTop(std::string_view name) {
  return name == kOutsideDir || name == kRecordFile || name.starts_with(kEscapeMark);
}

}  // namespace

std::optional<std::pair<std::string, unsigned long long>> backupKey(std::string_view name) {
  if (!name.starts_with(kBackupPrefix)) return std::nullopt;
  std::string_view rest = name.substr(kBackupPrefix.size());
  // The length test comes first so that rest[8] and the slices stay in range: 8 digits, a dash and
  // 6 digits make 15. Only the shape is checked, not whether the date exists.
  if (rest.size() < 15 || !digits(rest.substr(0, 8)) || rest[8] != '-' || !digits(rest.substr(9, 6)))
    return std::nullopt;
  std::string stamp(rest.substr(0, 15));
  rest.remove_prefix(15);
  if (rest.empty()) return std::pair(stamp, 1ULL);
  // Run numbers stay small; a longer run of digits is no name of ours.
  if (rest[0] != '-' || !digits(rest.substr(1)) || rest.size() > 10) return std::nullopt;
  // At most nine digits are left here, so stoull cannot overflow and throw.
  return std::pair(stamp, std::stoull(std::string(rest.substr(1))));
}

std::string backupFolder(const Machine& m, const std::string& stamp) {
  return joinPath(m.backups, std::string(kBackupPrefix) + stamp);
}

std::vector<std::string> backupDirsNewestFirst(const Machine& m) {
  const std::string& trash = m.backups;
  if (checkNoLinks(trash, m.home)) return {};
  std::vector<std::pair<std::pair<std::string, unsigned long long>, std::string>> found;
  auto entries = listDir(trash);
  if (!entries) return {};
  for (const auto& e : *entries) {
    auto key = backupKey(e.name);
    if (!key) continue;
    std::string path = trash + "/" + e.name;
    auto info = entryInfo(path);  // now, not as listed
    if (!info || info->kind != EntryKind::folder) continue;
    found.emplace_back(std::move(*key), std::move(path));
  }
  // Stamps have a fixed width, so comparing them as text puts them in time order; equal stamps
  // fall to the number, where 10 beats 2.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::string newestBackupDir(const Machine& m) {
  auto all = backupDirsNewestFirst(m);
  return all.empty() ? "" : all.front();
}

bool holdsItems(const std::string& dir) {
  auto root = openDirBelow(dirName(dir), baseName(dir));
  if (!root) return true;  // what it holds cannot be seen, so it may hold anything
  // Without recursion, and never into a link: each folder is reached part by
  // part from the top.
  std::vector<std::string> stack = {""};
  while (!stack.empty()) {
    std::string rel = std::move(stack.back());
    stack.pop_back();
    // Opened from the root's handle by the whole relative path; "" stands for the root itself.
    auto at = openDirAt(root->get(), rel);
    auto entries = at ? listDirAt(at->get(), rel) : Result<std::vector<DirEntry>>(at.error());
    if (!entries) return true;
    for (const auto& e : *entries) {
      if (e.kind == EntryKind::none) continue;  // gone meanwhile
      if (e.kind != EntryKind::folder) return true;
      stack.push_back(rel.empty() ? e.name : rel + "/" + e.name);
    }
  }
  return false;
}

std::vector<std::string> backupsWithItems(const Machine& m) {
  std::vector<std::string> out;
  for (auto& dir : backupDirsNewestFirst(m))
    if (holdsItems(dir)) out.push_back(std::move(dir));
  return out;
}

std::string cacheFolderRel(const std::string& home) {
  auto rel = relPath(home, dirName(wordCacheDb(home)));
  return rel ? *rel : "";
}

std::string backupPlace(const std::string& path, const std::string& home, const std::string& backup) {
  auto rel = relPath(home, path);
  // A path that cannot be related to home counts as outside. Testing for "../" with its slash
  // keeps a home entry named "..x" inside.
  if (!rel || *rel == ".." || rel->starts_with("../")) {
    std::string outside = normalPath(path);
    if (outside.starts_with("/")) outside.erase(0, 1);
    std::erase(outside, ':');
    return joinPath(joinPath(backup, kOutsideDir), outside);
  }
  // Only the top name can clash with the backup's own entries, so "a/restored.txt" needs no mark.
  // Without a slash, find gives npos and the whole name is the top.
  std::string_view top = std::string_view(*rel).substr(0, rel->find('/'));
  if (*rel != "." && reservedTop(top)) return joinPath(backup, std::string(kEscapeMark) + *rel);
  return joinPath(backup, *rel);
}

std::optional<std::string> homeNameOf(std::string_view topName) {
  if (topName == kOutsideDir || topName == kRecordFile) return std::nullopt;
  // Exactly one mark comes off: "%%x" gives "%x". A lone "%" has no name behind it and is returned
  // as it is.
  if (topName.starts_with(kEscapeMark) && topName.size() > kEscapeMark.size())
    return std::string(topName.substr(kEscapeMark.size()));
  return std::string(topName);
}

}  // namespace tolvi
