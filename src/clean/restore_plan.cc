#include "clean/restore_plan.h"

#include <algorithm>
#include <utility>

#include "base/files.h"
#include "base/paths.h"
#include "lang/messages.h"
#include "sys/backup_layout.h"

namespace tolvi {

Entry entryAt(const std::string& path, Error* why) {
  auto info = entryInfo(path);
  if (!info) {
    if (why) *why = info.error();
    return Entry::unknown;
  }
  if (info->kind == EntryKind::none) return Entry::none;
  return info->kind == EntryKind::folder ? Entry::folder : Entry::item;
}

std::string shownError(const Error& e, const Machine& m) {
  if (e.kind == ErrKind::refusedLink && !e.link.empty()) return T("cleanLink", {tildePath(e.link, m)});
  std::string text = e.text;
  for (const auto& root : m.shownRoots)
    for (size_t at = 0; (at = text.find(root.dir + "/", at)) != std::string::npos; at += std::max<size_t>(1, root.name.size()))
      text.replace(at, root.dir.size(), root.name);
  return text;
}

namespace {

bool regularFile(const std::string& path) {
  auto info = entryInfo(path);
  return info && info->kind == EntryKind::file;
}

bool groupMember(std::string_view name) {
  return std::find(kCacheGroup.begin(), kCacheGroup.end(), name) != kCacheGroup.end();
}

class Planner {
 public:
  Planner(const Machine& m, std::string backup)
      : m_(m), home_(m.home), backup_(std::move(backup)), caches_(cacheFolderRel(home_)) {}

  Plan make() {
    // A backup that is gone (a stopped run had emptied it) has nothing left.
    if (entryAt(backup_) == Entry::none) {
      plan_.recordRead = true;
      return std::move(plan_);
    }
    takeOuts();
    for (const auto& name : names(backup_)) {
      if (name == kRecordFile) continue;  // read above
      if (name == kOutsideDir) outsideItems();
      else if (auto rel = homeNameOf(name)) walk(*rel, name);
    }
    return std::move(plan_);
  }

 private:
  void problem(const std::string& path, const std::string& why) {
    plan_.problems.push_back("    ! " + tildePath(path, m_) + ": " + why);
  }
  void problem(const Error& e) { plan_.problems.push_back("    ! " + shownError(e, m_)); }

  // The names in dir, sorted; a folder that cannot be read is a problem.
  std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    auto entries = listDir(dir);
    if (!entries) {
      problem(entries.error());
      return out;
    }
    for (auto& e : *entries) out.push_back(std::move(e.name));
    std::sort(out.begin(), out.end());
    return out;
  }

  // What stands at rel below home once the take-outs are done.
  Entry homeEntry(const std::string& rel, Error* why = nullptr) {
    if (groupOut_ && dirName(rel) == caches_ && groupMember(baseName(rel))) return Entry::none;
    for (const auto& t : takenOut_)
      if (rel == t || rel.starts_with(t + "/")) return Entry::none;
    return entryAt(joinPath(home_, rel), why);
  }

  // What a restore of this folder put in place and that is still there goes
  // out first; a companion goes with its database.
  void takeOuts() {
    Record rec = readRecord(backup_);
    plan_.recordRead = !rec.error && rec.badLines.empty();
    if (rec.error) problem(*rec.error);
    for (const auto& line : rec.badLines) plan_.problems.push_back(T("restoreBadLine", {line}));
    const std::string db = joinPath(caches_, kCacheDb);
    for (const auto& fill : rec.fills) {
      bool group = fill.rel == db;
      if (!group && dirName(fill.rel) == caches_ && groupMember(baseName(fill.rel))) continue;
      auto now = entryIdOf(joinPath(home_, fill.rel));
      if (!now || *now != fill.id) continue;  // something else stands there now, or nothing
      Step st{Step::Act::takeOut, fill.rel, "", fill.id, group};
      plan_.steps.push_back(st);
      if (group) groupOut_ = true;
      else takenOut_.push_back(fill.rel);
    }
  }

  void outsideItems() {
    std::string top = joinPath(backup_, kOutsideDir);
    if (entryAt(top) != Entry::folder) {
      plan_.outside.push_back(tildePath(top, m_));
      return;
    }
    // By the place each came from: the outermost entries, each once.
    for (const auto& name : names(top)) plan_.outside.push_back("/" + name);
  }

  // One entry of the backup, from, for the place rel below home.
  void back(const std::string& rel, const std::string& from) {
    Error why;
    Entry was = entryAt(from, &why);
    if (was == Entry::none) return;
    if (was == Entry::unknown) return problem(why);
    Entry is = homeEntry(rel, &why);
    if (is == Entry::unknown) return problem(why);
    plan_.steps.push_back({Step::Act::putBack, rel, from, {}, false, is != Entry::none});
  }

  // The backup's entry inBackup for the home's rel, and, where a folder is
  // there at home too (or on the way to the cache folder), what lies below it.
  void walk(const std::string& rel0, const std::string& inBackup0) {
    std::vector<std::pair<std::string, std::string>> stack = {{rel0, inBackup0}};
    while (!stack.empty()) {
      auto [rel, inBackup] = std::move(stack.back());
      stack.pop_back();
      std::string from = joinPath(backup_, inBackup);
      bool folder = entryAt(from) == Entry::folder;
      if (folder && rel == caches_) {
        cacheFolder(from, inBackup);
        continue;
      }
      bool onWay = caches_.starts_with(rel + "/");
      Error why;
      Entry is = homeEntry(rel, &why);
      if (!folder || (is != Entry::folder && !onWay)) {
        back(rel, from);
        continue;
      }
      if (is == Entry::unknown) {
        problem(why);
        continue;
      }
      // The cache folder's files go back by their own rules: what stands
      // where a folder on the way to it belongs goes aside first.
      if (is != Entry::folder && is != Entry::none) plan_.steps.push_back({Step::Act::clear, rel, "", {}, false, false});
      auto list = names(from);
      // Reversed onto the stack, so that items come out in name order.
      for (auto it = list.rbegin(); it != list.rend(); ++it) stack.push_back({rel + "/" + *it, inBackup + "/" + *it});
    }
  }

  // The purge's copies: the database with its companions as one group, every
  // other file a response body that belongs in the bodies' folder.
  void cacheFolder(const std::string& from, const std::string& inBackup) {
    bool hasDb = regularFile(joinPath(from, kCacheDb));
    if (hasDb) {
      bool occupied = false;
      for (std::string_view part : kCacheGroup)
        occupied = occupied || homeEntry(joinPath(caches_, part)) != Entry::none;
      plan_.steps.push_back({Step::Act::putBack, joinPath(caches_, kCacheDb), from, {}, true, occupied});
    }
    const std::string bodies = joinPath(caches_, kBodiesDir);
    for (const auto& name : names(from)) {
      if (groupMember(name)) {
        if (!hasDb) problem(joinPath(from, name), T("restoreNoDb", {std::string(kCacheDb)}));
      } else if (name == kBodiesDir) {
        walk(bodies, inBackup + "/" + name);
      } else {
        back(joinPath(bodies, name), joinPath(from, name));
      }
    }
  }

  const Machine& m_;
  std::string home_, backup_, caches_;
  std::vector<std::string> takenOut_;
  bool groupOut_ = false;
  Plan plan_;
};

}  // namespace

Plan makePlan(const Machine& m, const std::string& backup) { return Planner(m, backup).make(); }

}  // namespace tolvi
