#include "sys/backup_layout.h"

#include <cctype>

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

// A top name the backup keeps for itself, or one that looks escaped.
bool reservedTop(std::string_view name) {
  return name == kOutsideDir || name == kRecordFile || name.starts_with(kEscapeMark);
}

}  // namespace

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

std::string backupFolder(const std::string& home, const std::string& stamp) {
  return joinPath(trashPath(home), std::string(kBackupPrefix) + stamp);
}

std::string newestBackupDir(const std::string& home) {
  auto all = backupDirsNewestFirst(home);
  return all.empty() ? "" : all.front();
}

std::vector<std::string> backupsWithItems(const std::string& home) {
  std::vector<std::string> out;
  for (auto& dir : backupDirsNewestFirst(home))
    if (holdsItems(dir)) out.push_back(std::move(dir));
  return out;
}

std::string cacheFolderRel(const std::string& home) {
  std::string db = wordCacheDb(home);
  if (db.empty()) return "";
  auto rel = relPath(home, dirName(db));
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
