#include "leftovers/purge.h"

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

#include "base/ascii.h"
#include "base/crash_point.h"
#include "base/files.h"
#include "base/paths.h"
#include "lang/format.h"
#include "lang/messages.h"
#include "leftovers/leftovers.h"
#include "leftovers/stash.h"
#include "sys_darwin/places.h"
#include "sys_darwin/proc.h"
#include "sys_darwin/tools.h"
#include "sys_darwin/trash.h"

namespace tolvi {
namespace {

std::string dirName(const std::string& p) {
  size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

// A body-file name from the database is used only when it is a plain name.
bool plainName(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos &&
         n.find('\\') == std::string::npos;
}

constexpr const char* kCopied[] = {"", "-wal", "-shm"};  // suffixes of the database's files

// A run killed while copying the database left a fresh file in its own backup
// folder, which a later run (another stamp) would never write again: the
// copies' fresh files go from every backup folder beside this one.
void sweepCopies(const std::string& backup, const std::string& rel, const std::string& db) {
  std::string trash = dirName(backup);
  DIR* d = opendir(trash.c_str());
  if (!d) return;
  std::vector<std::string> folders;
  while (struct dirent* e = readdir(d))
    if (std::string_view(e->d_name).starts_with(kBackupPrefix)) folders.push_back(e->d_name);
  closedir(d);
  for (const auto& f : folders)
    for (const char* suffix : kCopied)
      removeStaleTemps(joinPath(joinPath(joinPath(trash, f), rel), baseName(db) + suffix));
}

}  // namespace

std::vector<std::string> cleanExtra(const std::string& home, const std::string& backup,
                                    bool dryRun) {
  std::string db = wordCacheDb();
  struct stat st;
  if (lstat(db.c_str(), &st) != 0) return {};
  // The built-in host only: nothing from outside ever reaches the statement.
  std::string cond = format(
      "(request_key LIKE 'https://%[1]s/%%' OR request_key LIKE 'http://%[1]s/%%')", {siteHost()});
  std::string entries = "SELECT entry_ID FROM cfurl_cache_response WHERE " + cond;

  auto counted = runTool(kSqliteTool, {"sqlite3", "-readonly", db,
                                       "SELECT count(*) FROM cfurl_cache_response WHERE " + cond});
  if (!counted || counted->exitCode != 0) return {};
  std::string text(trimSpace(counted->out));
  char* end = nullptr;
  long long count = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
  if (!end || *end != '\0' || count <= 0) return {};

  std::string line = pretty(db, home) + ": " + T("cleanRows", {count});
  if (dryRun) return {line};
  auto failed = [&](const std::string& why) { return std::vector<std::string>{line + " ! " + why}; };

  std::string dbDir = dirName(db);
  auto rel = relPath(home, dbDir);
  std::string place = rel ? joinPath(backup, *rel) : backup;
  if (rel) sweepCopies(backup, *rel, db);
  if (auto err = makeDirs(place, 0700)) return failed(err->text);
  for (const char* suffix : kCopied) {
    std::string from = db + suffix;
    if (lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // no companion
    if (auto err = copyFileSafe(from, joinPath(place, baseName(from)), 0600, home))
      return failed(err->text);
  }

  // Read-only like the count: a connection that may write folds the log into
  // the database when it closes, and a run stopped before the delete would
  // then back up other bytes the second time, over the first run's copies.
  auto bodies = runTool(kSqliteTool,
                        {"sqlite3", "-readonly", db,
                         "SELECT receiver_data FROM cfurl_cache_receiver_data WHERE isDataOnFS = 1 "
                         "AND entry_ID IN (" + entries + ")"});
  if (bodies && bodies->exitCode == 0) {
    std::string data = joinPath(dbDir, "fsCachedData");
    size_t pos = 0;
    while (pos <= bodies->out.size()) {
      size_t nl = bodies->out.find('\n', pos);
      if (nl == std::string::npos) nl = bodies->out.size();
      std::string name(trimSpace(std::string_view(bodies->out).substr(pos, nl - pos)));
      pos = nl + 1;
      if (!plainName(name)) continue;
      std::string from = joinPath(data, name);
      if (lstat(from.c_str(), &st) == 0) (void)moveInto(from, place, name);
    }
  }

  crashPoint();
  auto purged = runTool(
      kSqliteTool,
      {"sqlite3", db,
       "BEGIN; DELETE FROM cfurl_cache_blob_data WHERE entry_ID IN (" + entries +
           "); DELETE FROM cfurl_cache_receiver_data WHERE entry_ID IN (" + entries +
           "); DELETE FROM cfurl_cache_response WHERE " + cond + "; COMMIT;"},
      /*captureErr=*/true);
  if (!purged) return failed(purged.error().text);
  if (purged->exitCode != 0) return failed(std::string(trimSpace(purged->out)));
  return {line};
}

}  // namespace tolvi
