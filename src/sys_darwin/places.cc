#include "sys_darwin/places.h"

#include <climits>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "base/files.h"
#include "base/paths.h"
#include "sys_darwin/trash.h"
#include "sys_darwin/word.h"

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

}  // namespace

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

std::string backupFolder(const std::string& home, const std::string& stamp) {
  return joinPath(trashPath(home), std::string(kBackupPrefix) + stamp);
}

std::string webHostLibrary(const std::string& home) {
  return joinPath(home, "Library/Containers/com.Microsoft.OsfWebHost/Data/Library");
}

std::string wordNetworkCache(const std::string& home) {
  return joinPath(wordContainer(home), "Library/Caches/WebKit/NetworkCache");
}

std::string wordCacheDb(const std::string& home) {
  return joinPath(wordContainer(home), "Library/Caches/com.microsoft.Word/Cache.db");
}

std::string scratchRoot(const Machine& m) {
  std::string tmp = m.getenv("TMPDIR");
  if (tmp.starts_with('/')) return tmp;
#ifdef __APPLE__
  char buf[PATH_MAX];
  size_t n = confstr(_CS_DARWIN_USER_TEMP_DIR, buf, sizeof buf);
  if (n > 0 && n <= sizeof buf) return buf;
#endif
  return "/tmp";
}

}  // namespace tolvi
