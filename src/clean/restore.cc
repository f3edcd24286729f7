#include "clean/restore.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <optional>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "base/crash_point.h"
#include "base/exit_codes.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/visible.h"
#include "clean/clean.h"
#include "lang/messages.h"
#include "leftovers/stash.h"
#include "sys_darwin/backup_layout.h"
#include "sys_darwin/trash.h"
#include "sys_darwin/user.h"
#include "sys_darwin/word.h"

namespace tolvi {
namespace {

// The record at the top of a restore's own backup folder: the places its
// restore filled where nothing stood, one home-relative path a line, so that
// restoring that folder takes them out again.
constexpr std::string_view kListName = kRecordFile;

enum class Kind { None, Dir, Plain, Special, Unknown };

Kind kindOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Kind::None : Kind::Unknown;
  if (S_ISDIR(st.st_mode)) return Kind::Dir;
  // A link is moved as the entry it is, never followed.
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return Kind::Plain;
  return Kind::Special;
}

std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A line of the list file: a path may hold any byte but NUL.
std::string escapeLine(std::string_view rel) {
  std::string out;
  for (char c : rel) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::optional<std::string> unescapeLine(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    if (++i == line.size()) return std::nullopt;
    if (line[i] == '\\') out += '\\';
    else if (line[i] == 'n') out += '\n';
    else if (line[i] == 'r') out += '\r';
    else return std::nullopt;
  }
  return out;
}

// A place the list may name: below home, never home itself, never the Trash.
bool listedPlace(const std::string& rel) {
  return !rel.empty() && rel == normalPath(rel) && !rel.starts_with("/") && rel != "." &&
         rel != ".." && !rel.starts_with("../") && rel != ".Trash" && !rel.starts_with(".Trash/");
}

// One change of a restore: from (in the backup) back to its place to; with
// from empty, what stands at to moves into the new backup.
struct Step {
  std::string rel;   // to, relative to home
  std::string from;  // empty: a take-out
  std::string to;
};

struct Plan {
  std::vector<Step> steps;
  std::vector<std::string> left;     // lines for what stays in the backup
  std::vector<std::string> fill;     // rels of places that nothing holds now
  std::vector<std::string> outside;  // items from outside home, kept
  bool listFile = false;             // the backup holds a list of earlier restored places
  bool listKept = false;             // that list stays: it could not be read whole
  bool failed = false;
};

std::string linkLine(const Error& e, const std::string& home) {
  return e.link.empty() ? e.text : T("cleanLink", {tildePath(e.link, home)});
}

class Planner {
 public:
  Planner(std::string home, std::string backup)
      : home_(std::move(home)), backup_(std::move(backup)), caches_(cacheFolderRel(home_)) {}

  Plan make() {
    takeOuts();
    for (const auto& name : entriesOf(backup_)) {
      if (name == kListName && kindOf(joinPath(backup_, name)) == Kind::Plain) continue;
      if (name == kOutsideDir) {
        outsideItems();
        continue;
      }
      if (auto rel = homeNameOf(name)) walk(*rel, name);
    }
    return std::move(plan_);
  }

 private:
  void takeOuts() {
    std::string list = joinPath(backup_, std::string(kListName));
    if (kindOf(list) != Kind::Plain) return;
    plan_.listFile = true;
    auto data = readFile(list);
    if (!data) {
      leave(list, data.error().text);
      plan_.listKept = true;
      return;
    }
    size_t pos = 0;
    while (pos < data->size()) {
      size_t nl = data->find('\n', pos);
      if (nl == std::string::npos) nl = data->size();
      std::string_view line = std::string_view(*data).substr(pos, nl - pos);
      pos = nl + 1;
      if (line.empty()) continue;
      auto rel = unescapeLine(line);
      if (!rel || !listedPlace(*rel)) {
        plan_.left.push_back(visible(T("restoreBadLine", {std::string(line)})));
        plan_.failed = true;
        plan_.listKept = true;
        continue;
      }
      std::string to = joinPath(home_, *rel);
      if (kindOf(to) != Kind::None) plan_.steps.push_back({*rel, "", to});
    }
  }

  void outsideItems() {
    std::string top = joinPath(backup_, std::string(kOutsideDir));
    if (kindOf(top) != Kind::Dir) {
      plan_.outside.push_back(top);
      return;
    }
    // The outermost entries, each listed once.
    for (const auto& name : entriesOf(top)) plan_.outside.push_back(joinPath(top, name));
  }

  void leave(const std::string& from, const std::string& why) {
    plan_.left.push_back(visible("    ! " + tildePath(from, home_) + ": " + why));
    plan_.failed = true;
  }

  void back(const std::string& rel, const std::string& from) {
    std::string to = joinPath(home_, rel);
    Kind was = kindOf(from), is = kindOf(to);
    if (was == Kind::Special) return leave(from, T("restoreSpecial"));
    if (is == Kind::Special || is == Kind::Unknown || (is != Kind::None && is != was))
      return leave(from, T("restoreKindClash", {tildePath(to, home_)}));
    if (is == Kind::None) plan_.fill.push_back(rel);
    plan_.steps.push_back({rel, from, to});
  }

  // The backup's entry at inBackup, for the home's rel, and, where both hold a
  // folder, what lies below it.
  void walk(const std::string& top, const std::string& topInBackup) {
    std::vector<std::pair<std::string, std::string>> stack = {{top, topInBackup}};
    while (!stack.empty()) {
      auto [rel, inBackup] = stack.back();
      stack.pop_back();
      std::string from = joinPath(backup_, inBackup);
      Kind was = kindOf(from);
      bool onWay = !caches_.empty() && caches_.starts_with(rel + "/");
      if (was == Kind::Dir && !caches_.empty() && rel == caches_) {
        cacheFolder(from);
        continue;
      }
      if (was == Kind::Dir && (onWay || kindOf(joinPath(home_, rel)) == Kind::Dir)) {
        auto names = entriesOf(from);
        // Reversed onto the stack, so that items come out in name order.
        for (auto it = names.rbegin(); it != names.rend(); ++it)
          stack.push_back({rel + "/" + *it, inBackup + "/" + *it});
        continue;
      }
      back(rel, from);
    }
  }

  // The purge's copies of the URL cache: the database with its companions as
  // one group, every other file a body that belongs in fsCachedData.
  void cacheFolder(const std::string& from) {
    std::string live = joinPath(home_, caches_);
    const std::string db(kCacheDb);
    const std::string bodies(kBodiesDir);
    const std::string fromRel = *relPath(backup_, from);
    bool hasDb = kindOf(joinPath(from, db)) == Kind::Plain;
    for (const auto& name : entriesOf(from)) {
      if (std::find(kCacheGroup.begin(), kCacheGroup.end(), name) != kCacheGroup.end()) {
        if (!hasDb) leave(joinPath(from, name), T("restoreNoDb", {db}));
        continue;
      }
      if (name == bodies) {
        walk(caches_ + "/" + name, fromRel + "/" + name);
        continue;
      }
      back(caches_ + "/" + bodies + "/" + name, joinPath(from, name));
    }
    if (!hasDb) return;
    // sqlite must never pair a log with another database: with a database in
    // place, all of its companions move aside before any copy goes back. The
    // database goes back last, so that a run stopped half way leaves a log
    // without a database, which the next run can tell is the backup's own.
    if (kindOf(joinPath(live, db)) != Kind::None) {
      for (std::string_view part : kCacheGroup) {
        std::string rel = caches_ + "/" + std::string(part);
        if (kindOf(joinPath(home_, rel)) != Kind::None) plan_.steps.push_back({rel, "", joinPath(home_, rel)});
      }
      for (std::string_view part : kCacheGroup) {
        std::string copy = joinPath(from, part);
        if (kindOf(copy) == Kind::None) continue;
        std::string rel = caches_ + "/" + std::string(part);
        if (kindOf(joinPath(home_, rel)) == Kind::None && part != kCacheDb) plan_.fill.push_back(rel);
        plan_.steps.push_back({rel, copy, joinPath(home_, rel)});
      }
      return;
    }
    for (std::string_view part : kCacheGroup) {
      std::string copy = joinPath(from, part);
      if (kindOf(copy) != Kind::None) back(caches_ + "/" + std::string(part), copy);
    }
  }

  std::string home_, backup_, caches_;
  Plan plan_;
};

// The backup folder named by path, checked; none when it is not a repair's.
std::optional<std::string> backupAt(const std::string& path, const std::string& home) {
  std::string given = path;
  if (!given.starts_with("/")) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return std::nullopt;
    given = joinPath(cwd, given);
  }
  given = normalPath(given);
  std::string name = baseName(given);
  if (!name.starts_with(kBackupPrefix) || kindOf(given) != Kind::Dir) return std::nullopt;
  std::string trash = trashPath(home);
  std::string backup = trash + "/" + name;
  if (checkNoLinks(backup, home)) return std::nullopt;
  // No link on the way as the user named it either; home itself may lie
  // behind the system's own.
  if (checkNoLinks(given, given.starts_with(home + "/") ? home : "/")) return std::nullopt;
  // The same folder by its real path, whichever way the user named it.
  char* a = realpath(given.c_str(), nullptr);
  char* b = realpath(backup.c_str(), nullptr);
  bool same = a && b && std::string_view(a) == std::string_view(b);
  std::free(a);
  std::free(b);
  if (!same) return std::nullopt;
  return backup;
}

}  // namespace

std::string newestBackup(const std::string& home) { return newestBackupDir(home); }

int restoreBackup(Setup& s, const std::string& path, bool dryRun, const WaitFn& wait) {
  if (isRoot()) {
    s.line(T("errRoot"));
    return kExitFailed;
  }
  const std::string home = s.machine.home;
  std::string backup;
  if (path.empty()) {
    backup = newestBackup(home);
    if (backup.empty()) {
      s.line(T("restoreNone"));
      return kExitFailed;
    }
  } else if (auto at = backupAt(path, home)) {
    backup = *at;
  } else {
    s.line(visible(T("restoreNotBackup", {path})));
    return kExitBadCommand;
  }
  if (!dryRun && s.machine.wordRunning()) {
    s.line(T("restoreWord", {"Cmd+Q"}));
    if (!wait || !wait()) {
      s.line(T("cleanCancel"));
      return kExitFailed;
    }
  }
  std::optional<UniqueFd> lock;
  if (!dryRun && !(lock = holdRun(s))) return kExitFailed;
  auto say = [&](const std::string& text) { s.line(visible(text)); };
  Plan plan = Planner(home, backup).make();
  say(T(dryRun ? "restoreDry" : "restoreHead", {tildePath(backup, home)}));

  // An item from outside home, by the place it came from.
  auto outsideLines = [&] {
    std::string top = joinPath(backup, std::string(kOutsideDir));
    for (const auto& o : plan.outside) {
      auto rel = relPath(top, o);
      say("  " + T("restoreOutside", {rel && *rel != "." ? "/" + *rel : tildePath(o, home)}));
    }
  };
  if (dryRun) {
    std::set<std::string> shown;  // a database's place is both emptied and filled
    for (const auto& st : plan.steps) {
      if (!st.from.empty()) say("  - " + tildePath(st.to, home));
      if ((st.from.empty() || kindOf(st.to) != Kind::None) && shown.insert(st.to).second)
        say("    " + T("restoreAside", {tildePath(st.to, home)}));
    }
    outsideLines();
    for (const auto& l : plan.left) s.line(l);
    if (plan.steps.empty() && plan.left.empty()) say("  " + T("cleanNone"));
    return kExitDone;
  }

  int failed = plan.failed ? 1 : 0, returned = 0, aside = 0;
  std::string fresh;  // this run's own backup folder, for what stands in the way
  auto fail = [&](const std::string& text) {
    say("    ! " + text);
    failed++;
  };
  // A run stopped while writing its list left the fresh file in its own
  // folder, which no later run writes again.
  std::string trash = dirName(backup);
  for (const auto& name : entriesOf(trash))
    if (name.starts_with(kBackupPrefix) && kindOf(trash + "/" + name) == Kind::Dir)
      removeStaleTemps(trash + "/" + name + "/" + std::string(kListName));
  auto reserved = reserveBackup(backupFolder(home, backupStampNow(s.machine)), home);
  if (!reserved) {
    fail(linkLine(reserved.error(), home));
    say(T("restoreFailed"));
    return kExitFailed;
  }
  fresh = *reserved;
  // Written before the moves it names: a run stopped after them still leaves
  // a folder whose restore takes them out again.
  if (!plan.fill.empty()) {
    std::string list;
    for (const auto& rel : plan.fill) list += escapeLine(rel) + "\n";
    crashPoint();
    if (auto err = writeFileSafe(joinPath(fresh, std::string(kListName)), list, 0600, fresh)) {
      fail(err->text);
      dropIfEmpty(fresh);
      say(T("restoreFailed"));
      return kExitFailed;
    }
  }
  auto setAside = [&](const std::string& to) {
    crashPoint();
    auto moved = stash(to, home, fresh);
    if (!moved) {
      fail(tildePath(to, home) + ": " + linkLine(moved.error(), home));
      return false;
    }
    aside++;
    return true;
  };
  bool takeOutsDone = !plan.listKept;
  for (const auto& st : plan.steps) {
    if (st.from.empty()) {
      if (kindOf(st.to) == Kind::None) continue;  // a run before took it out
      say("  " + T("restoreAside", {tildePath(st.to, home)}));
      if (!setAside(st.to)) takeOutsDone = false;
      continue;
    }
    say("  - " + tildePath(st.to, home));
    std::string dir = dirName(st.to);
    if (auto err = checkNoLinks(dir, home)) {
      fail(linkLine(*err, home));
      continue;
    }
    if (auto err = checkNoLinks(dirName(st.from), backup)) {
      fail(linkLine(*err, home));
      continue;
    }
    Kind was = kindOf(st.from), is = kindOf(st.to);
    if (was == Kind::None) continue;  // gone from the backup since it was planned
    if (is != Kind::None) {
      if (is != was || is == Kind::Dir) {
        fail(T("restoreKindClash", {tildePath(st.to, home)}));
        continue;
      }
      say("    " + T("restoreAside", {tildePath(st.to, home)}));
      if (!setAside(st.to)) continue;
    }
    if (kindOf(dir) == Kind::None) {
      crashPoint();
      if (auto err = makeDirs(dir, 0700)) {
        fail(err->text);
        continue;
      }
      if (auto err = checkNoLinks(dir, home)) {
        fail(linkLine(*err, home));
        continue;
      }
    }
    crashPoint();
    if (auto err = renameNew(st.from, st.to)) {
      fail(err->text);
      continue;
    }
    syncDir(dir);
    returned++;
  }
  if (plan.listFile && takeOutsDone) {
    crashPoint();
    unlink(joinPath(backup, std::string(kListName)).c_str());
  }
  outsideLines();
  for (const auto& l : plan.left) s.line(l);
  bool backupGone = dropIfEmpty(backup);
  bool freshKept = !dropIfEmpty(fresh);
  if (freshKept) s.lastBackup = fresh;

  if (returned > 0 || aside > 0) say(T("restoreDone", {returned}));
  else if (failed == 0 && plan.outside.empty()) say("  " + T("cleanNone"));
  if (freshKept) say(T("restoreSetAside", {tildePath(fresh, home)}));
  if (!backupGone) say(T("restoreLeftIn", {tildePath(backup, home)}));
  if (failed > 0 && returned == 0 && aside == 0) say(T("restoreFailed"));
  return failed > 0 ? kExitFailed : kExitDone;
}

}  // namespace tolvi
