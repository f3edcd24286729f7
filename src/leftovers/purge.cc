#include "leftovers/purge.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <set>
#include <vector>

#include "base/ascii.h"
#include "base/crash_point.h"
#include "base/files.h"
#include "base/paths.h"
#include "lang/format.h"
#include "lang/messages.h"
#include "leftovers/leftovers.h"
#include "leftovers/stash.h"
#include "sys/backup_layout.h"
#include "sys/places.h"
#include "sys/proc.h"
#include "sys/tools.h"

namespace tolvi {
namespace {

// A big cache takes sqlite3 a while; a stuck one must not hold the repair.
constexpr auto kSqlDeadline = std::chrono::minutes(2);
const std::string kDbName(kCacheDb);
const std::string kBodies(kBodiesDir);

// A body-file name from the database is used only when it is a plain name.
bool plainName(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos &&
         n.find('\\') == std::string::npos && n.find('\0') == std::string::npos;
}

// sqlite3 in the folder dirFd, alike for every user: no ~/.sqliterc and no
// prompts, and a link at the database is refused.
Result<ProcResult> sqlite(int dirFd, std::vector<std::string> args, bool captureErr = false) {
  std::vector<std::string> argv = {"sqlite3", "-batch", "-init", "/dev/null", "-nofollow"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runTool(kSqliteTool, argv,
                 {.deadline = kSqlDeadline, .captureErr = captureErr, .dirFd = dirFd});
}

// The site's rows in the Cache.db of dirFd, read only; an error when sqlite3
// fails or answers something else than a number.
Result<long long> countRows(int dirFd, const std::string& cond) {
  auto r = sqlite(dirFd, {"-readonly", kDbName, "SELECT count(*) FROM cfurl_cache_response WHERE " + cond},
                  true);
  if (!r) return r.error();
  std::string text(trimSpace(r->out));
  char* end = nullptr;
  long long n = text.empty() ? -1 : std::strtoll(text.c_str(), &end, 10);
  if (r->exitCode != 0 || !end || *end != '\0' || n < 0) return Error{"sqlite3: " + text, ErrKind::toolFailed};
  return n;
}

enum class Kind { none, file, link, other };

Kind kindAt(int dirFd, const std::string& name) {
  auto info = entryInfoAt(dirFd, name, name);
  if (!info || info->kind == EntryKind::none) return Kind::none;
  if (info->kind == EntryKind::link) return Kind::link;
  return info->kind == EntryKind::file ? Kind::file : Kind::other;
}

// Why the database in dirFd (the folder at dir) must not be touched: a link
// or something else than a file at one of its names, or a linked body folder.
// Asked again right before each use.
Status refusal(int dirFd, const std::string& dir, const Machine& m) {
  for (std::string_view part : kCacheGroup) {
    std::string name(part);
    Kind k = kindAt(dirFd, name);
    if (k == Kind::link) return Error{T("cacheLink", {tildePath(joinPath(dir, name), m)}), ErrKind::refusedLink};
    if (k == Kind::other || (k == Kind::none && part == kCacheDb))
      return Error{T("cacheNotFile", {tildePath(joinPath(dir, name), m)})};
  }
  if (kindAt(dirFd, kBodies) == Kind::link)
    return Error{T("cacheLink", {tildePath(joinPath(dir, kBodies), m)}), ErrKind::refusedLink};
  return std::nullopt;
}

// A database in write-ahead-log mode: sqlite3 makes its log and index files
// beside it even to read it.
bool walMode(int dirFd) {
  auto fd = openFileAt(dirFd, kDbName, kDbName);
  if (!fd) return false;
  char head[20];
  auto n = readFd(fd->get(), head, sizeof head, kDbName);
  if (!n || *n != sizeof head) return false;
  return head[18] == 2 || head[19] == 2;  // the file format's read and write versions
}

constexpr char kScratchPrefix[] = "tolvi-cache-";

// The names in the open folder dirFd, without "." and "..".
std::vector<std::string> namesIn(int dirFd) {
  std::vector<std::string> names;
  if (auto entries = listDirAt(dirFd, "."))
    for (auto& e : *entries) names.push_back(std::move(e.name));
  return names;
}

// Removes the scratch folder name (open at dirFd) in rootFd with its files.
void removeScratch(int rootFd, const std::string& name, int dirFd) {
  for (const auto& n : namesIn(dirFd)) {
    crashPoint();
    (void)removeAt(dirFd, n, false, n);
  }
  crashPoint();
  (void)removeAt(rootFd, name, true, name);
}

// A run holds a lock on its scratch folder while it works in it; one of ours
// that nobody holds is what a stopped run left, a copy of the cache.
void sweepScratch(int rootFd) {
  for (const auto& name : namesIn(rootFd)) {
    if (!name.starts_with(kScratchPrefix)) continue;
    auto dir = openDirAt(rootFd, name);
    if (!dir) continue;
    auto st = openInfo(dir->get(), name);
    if (!st || !st->mine || !tryLock(dir->get())) continue;
    removeScratch(rootFd, name, dir->get());
  }
}

// Counts in a private copy of the database and its log, so that Word's
// folder gets no new files from the read.
Result<long long> countInCopy(const std::string& root, int dirFd, const std::string& cond) {
  auto rootDir = openDirBelow(root, "");
  if (!rootDir) return rootDir.error();
  sweepScratch(rootDir->get());
  crashPoint();
  auto made = makeFreshDir(joinPath(root, kScratchPrefix));
  if (!made) return made.error();
  std::string dir = *made;
  std::string name = baseName(dir);
  auto copy = openDirAt(rootDir->get(), name);
  if (!copy) return copy.error();
  (void)tryLock(copy->get());
  struct Cleanup {
    int root, dir;
    std::string name;
    ~Cleanup() { removeScratch(root, name, dir); }
  } cleanup{rootDir->get(), copy->get(), name};
  for (std::string_view part : kCacheGroup) {
    if (part.ends_with("-shm")) continue;  // rebuilt from the log by the reader
    std::string file(part);
    if (kindAt(dirFd, file) == Kind::none) continue;
    if (auto err = copyFileNew(dirFd, file, joinPath(dir, file), 0600)) return *err;
  }
  return countRows(copy->get(), cond);
}

// A run killed while copying the database left a fresh file in its own backup
// folder, which a later run (another stamp) would never write again: the
// copies' fresh files go from every backup folder beside this one. Reached
// without links from the home folder down, so nothing outside is touched.
void sweepCopies(const std::string& home, const std::string& backup, const std::string& rel) {
  auto trashRel = relPath(home, dirName(backup));
  if (!trashRel) return;
  auto trash = openDirBelow(home, *trashRel);
  if (!trash) return;
  std::vector<std::string> folders;
  if (auto entries = listDirAt(trash->get(), dirName(backup)))
    for (auto& e : *entries)
      if (e.name.starts_with(kBackupPrefix)) folders.push_back(std::move(e.name));
  for (const auto& f : folders) {
    auto place = openDirAt(trash->get(), joinPath(f, rel));
    if (!place) continue;
    for (std::string_view part : kCacheGroup) removeStaleTempsAt(place->get(), std::string(part));
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Body {
  std::string id;    // the row's entry_ID, digits only
  std::string name;  // the body file's name as stored, trimmed
};

// sqlite3's "ID|HEX" lines: the hex form keeps any byte of a name on one line.
std::vector<Body> parseBodies(const std::string& out) {
  std::vector<Body> bodies;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = std::min(out.find('\n', pos), out.size());
    std::string_view ln = trimSpace(std::string_view(out).substr(pos, nl - pos));
    pos = nl + 1;
    size_t bar = ln.find('|');
    if (bar == std::string_view::npos || bar == 0) continue;
    Body b{std::string(ln.substr(0, bar)), ""};
    if (b.id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string_view hex = ln.substr(bar + 1);
    bool ok = hex.size() % 2 == 0;
    for (size_t i = 0; ok && i < hex.size(); i += 2) {
      int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
      ok = hi >= 0 && lo >= 0;
      b.name.push_back(static_cast<char>(hi * 16 + lo));
    }
    if (!ok) continue;
    b.name = std::string(trimSpace(b.name));
    bodies.push_back(std::move(b));
  }
  return bodies;
}

}  // namespace

std::optional<CacheLine> purgeWordCache(const Machine& m, const std::string& backup, bool dryRun) {
  const std::string& home = m.home;
  std::string db = wordCacheDb(home);
  if (db.empty()) return std::nullopt;  // Word keeps no URL cache database here
  std::string dbDir = dirName(db);
  if (auto there = entryInfo(db); !there || there->kind == EntryKind::none) return std::nullopt;
  std::string head = tildePath(db, m);
  auto refused = [&](const std::string& why, ErrKind kind) { return CacheLine{head + " ! " + why, true, kind}; };

  // The caches folder, reached from the home folder without following a
  // link; sqlite3 then works inside it by the plain name.
  auto rel = relPath(home, dbDir);
  std::string stoppedAt;
  auto cacheDir = openDirBelow(rel ? home : dbDir, rel ? *rel : "", &stoppedAt);
  if (!cacheDir) {
    int err = cacheDir.error().errnum;
    auto at = entryInfo(stoppedAt);
    if ((err == ELOOP || err == ENOTDIR) && at && at->kind == EntryKind::link)
      return refused(T("cacheLink", {tildePath(stoppedAt, m)}), ErrKind::refusedLink);
    return refused(cacheDir.error().text, cacheDir.error().kind);
  }
  int dirFd = cacheDir->get();
  if (auto why = refusal(dirFd, dbDir, m)) return refused(why->text, why->kind);

  // The built-in host only: nothing from outside ever reaches the statement.
  std::string cond = format(
      "(request_key LIKE 'https://%[1]s/%%' OR request_key LIKE 'http://%[1]s/%%')", {siteHost()});

  // Even a read-only sqlite3 adds the log and its index beside a database in
  // log mode; a dry run leaves Word's folder as it found it.
  if (!dryRun) crashPoint();
  auto counted = dryRun && walMode(dirFd) ? countInCopy(scratchRoot(m), dirFd, cond) : countRows(dirFd, cond);
  if (!counted || *counted <= 0) return std::nullopt;
  long long count = *counted;

  std::string line = head + ": " + T("cleanRows", {count});
  if (dryRun) return CacheLine{line};
  auto failed = [&](const std::string& why, ErrKind kind = ErrKind::other) {
    return CacheLine{line + " ! " + why, true, kind};
  };
  auto failedBy = [&](const Error& e) { return failed(e.text, e.kind); };

  std::string place = backupPlace(dbDir, home, backup);
  if (auto inBackup = relPath(backup, place)) sweepCopies(home, backup, *inBackup);
  if (auto err = makeDirs(place, 0700)) return failedBy(*err);
  if (auto err = checkWithin(place, home)) return failedBy(*err);
  auto placeDir = openDirBelow(place, "");
  if (!placeDir) return failedBy(placeDir.error());

  // The copies first, each flushed and never over an earlier one; no row
  // goes before they hold what the database holds. The database is copied
  // last: a backup that holds its copy holds the whole group.
  if (auto why = refusal(dirFd, dbDir, m)) return failedBy(*why);
  for (std::string_view part : kCacheGroup) {
    std::string name(part);
    if (kindAt(dirFd, name) == Kind::none) continue;  // no such companion
    if (auto err = copyFileNew(dirFd, name, joinPath(place, name), 0600, home)) return failedBy(*err);
  }
  crashPoint();  // sqlite3 may add the log's index beside the copy
  auto copied = countRows(placeDir->get(), cond);
  if (!copied) return failedBy(copied.error());
  if (*copied != count) return failed(T("cacheCopyDiffers", {*copied, count}));

  // Body files move beside the copies; a row whose body stays keeps its row.
  std::string entries = "SELECT entry_ID FROM cfurl_cache_response WHERE " + cond;
  auto listed = sqlite(dirFd,
                       {"-readonly", kDbName,
                        "SELECT entry_ID, hex(receiver_data) FROM cfurl_cache_receiver_data "
                        "WHERE isDataOnFS = 1 AND entry_ID IN (" + entries + ")"},
                       true);
  if (!listed) return failedBy(listed.error());
  if (listed->exitCode != 0) return failed(std::string(trimSpace(listed->out)), ErrKind::toolFailed);
  std::set<std::string> kept;
  std::string keptWhy;
  auto keep = [&](const Body& b, const std::string& why) {
    if (kept.insert(b.id).second && keptWhy.empty()) keptWhy = why;
  };
  std::string data = joinPath(dbDir, kBodies);
  auto openedData = openDirAt(dirFd, kBodies);
  int dataErr = openedData ? 0 : openedData.error().errnum;
  UniqueFd dataDir(openedData ? openedData->release() : -1);
  for (const Body& b : parseBodies(listed->out)) {
    if (!plainName(b.name)) continue;  // names no file in the body folder
    std::string from = joinPath(data, b.name);
    if (dataDir.get() < 0) {
      // No body folder, or a file in its place: no body on disk.
      if (dataErr != ENOENT && dataErr != ENOTDIR) keep(b, sysError("open", data, dataErr).text);
      continue;
    }
    Kind k = kindAt(dataDir.get(), b.name);
    if (k == Kind::none) continue;  // gone already, or never written
    if (k == Kind::link) {
      keep(b, T("cacheLink", {tildePath(from, m)}));
      continue;
    }
    if (k == Kind::other) {
      keep(b, T("cacheNotFile", {tildePath(from, m)}));
      continue;
    }
    crashPoint();
    if (auto err = renameNew(dataDir.get(), b.name, placeDir->get(), b.name, joinPath(place, b.name)))
      keep(b, err->text);
  }

  std::string site = cond;
  if (!kept.empty()) {
    std::string ids;
    for (const auto& id : kept) ids += (ids.empty() ? "" : ",") + id;
    site += " AND entry_ID NOT IN (" + ids + ")";
  }
  std::string gone = "SELECT entry_ID FROM cfurl_cache_response WHERE " + site;
  if (auto why = refusal(dirFd, dbDir, m)) return failedBy(*why);
  crashPoint();
  auto purged = sqlite(dirFd,
                       {kDbName, "BEGIN; DELETE FROM cfurl_cache_blob_data WHERE entry_ID IN (" + gone +
                                     "); DELETE FROM cfurl_cache_receiver_data WHERE entry_ID IN (" + gone +
                                     "); DELETE FROM cfurl_cache_response WHERE " + site + "; COMMIT;"},
                       /*captureErr=*/true);
  if (!purged) return failedBy(purged.error());
  if (purged->exitCode != 0) return failed(std::string(trimSpace(purged->out)), ErrKind::toolFailed);
  if (!kept.empty()) return failed(T("cacheRowsKept", {static_cast<long long>(kept.size()), keptWhy}));
  return CacheLine{line};
}

}  // namespace tolvi
