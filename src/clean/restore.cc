#include "clean/restore.h"

#include <optional>
#include <string_view>
#include <utility>

#include "base/crash_point.h"
#include "base/exit_codes.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/visible.h"
#include "clean/cache_group.h"
#include "clean/clean.h"
#include "clean/restore_plan.h"
#include "clean/restore_record.h"
#include "lang/messages.h"
#include "leftovers/stash.h"
#include "sys/backup_layout.h"
#include "sys/user.h"

namespace tolvi {
namespace {

// The backup folder named by path, checked; none when it is not a repair's.
std::optional<std::string> backupAt(const std::string& path, const Machine& m) {
  const std::string& home = m.home;
  std::string given = path;
  if (!given.starts_with("/")) {
    auto cwd = realPath(".");
    if (!cwd) return std::nullopt;
    given = joinPath(*cwd, given);
  }
  given = normalPath(given);
  std::string name = baseName(given);
  if (!name.starts_with(kBackupPrefix) || entryAt(given) != Entry::folder) return std::nullopt;
  std::string backup = joinPath(m.backups, name);
  if (checkNoLinks(backup, home)) return std::nullopt;
  // No link on the way as the user named it either; home itself may lie
  // behind the system's own.
  if (checkNoLinks(given, given.starts_with(home + "/") ? home : "/")) return std::nullopt;
  // The same folder by its real path, whichever way the user named it.
  auto a = realPath(given), b = realPath(backup);
  if (!a || !b || *a != *b) return std::nullopt;
  return backup;
}

// What a run puts back, and where it sets aside what stands in the way.
struct Choice {
  std::string source;  // the backup folder put back
  std::string target;  // the folder of a stopped restore of it, to go on with; empty: a new one
};

// The folder of a restore of the backup named name that was stopped before
// its end, or "".
std::string stoppedRestoreOf(const Machine& m, const std::string& name) {
  for (const auto& dir : backupDirsNewestFirst(m)) {
    Record rec = readRecord(dir);
    if (rec.present && !rec.done && rec.from == name) return dir;
  }
  return "";
}

// The backup a restore named source (empty: none named) works on. Unnamed,
// the newest that holds anything; when that is the folder of a stopped
// restore, the restore it was in the middle of.
std::optional<Choice> choose(const Machine& m, const std::string& named) {
  std::string source = named;
  if (source.empty()) {
    auto held = backupsWithItems(m);
    if (held.empty()) return std::nullopt;
    Record rec = readRecord(held.front());
    if (rec.present && !rec.done && !rec.from.empty() && rec.from != baseName(held.front()))
      return Choice{joinPath(m.backups, rec.from), held.front()};
    source = held.front();
  }
  return Choice{source, stoppedRestoreOf(m, baseName(source))};
}

// One run of a restore: the lines it prints and the changes it makes, step
// by step, each failure on a "!" line under the step it belongs to.
class Runner {
 public:
  Runner(Setup& s, Choice c) : s_(s), home_(s.machine.home), source_(std::move(c.source)), target_(std::move(c.target)) {
    resumed_ = !target_.empty();
  }

  int dryRun(const Plan& plan) {
    head(true);
    for (const auto& st : plan.steps) list(st);
    tail(plan);
    if (plan.steps.empty() && plan.problems.empty() && plan.outside.empty()) say("  " + T("cleanNone"));
    return kExitDone;
  }

  int run(const Plan& plan) {
    head(false);
    Status noTarget = plan.steps.empty() ? std::nullopt : ensureTarget();
    if (noTarget) {
      fail(*noTarget);
      takeOutFailed_ = true;  // none was tried: the backup's record stays
    }
    for (const auto& st : plan.steps) {
      if (noTarget) break;
      list(st);
      if (st.act == Step::Act::takeOut) takeOut(st);
      else if (st.act == Step::Act::clear) clear(st);
      else if (st.group) putBackGroup(st);
      else putBack(st);
    }
    tail(plan);
    failed_ += static_cast<int>(plan.problems.size());
    return finish(plan);
  }

 private:
  void say(const std::string& text) { s_.line(visible(text)); }
  std::string shown(const std::string& path) { return tildePath(path, s_.machine); }
  std::string at(const std::string& rel) { return joinPath(home_, rel); }
  void fail(const Error& e) {
    say("    ! " + shownError(e, s_.machine));
    failed_++;
  }

  void head(bool dry) {
    if (resumed_) say(T("restoreResume", {shown(source_)}));
    say(T(dry ? "restoreDry" : "restoreHead", {shown(source_)}));
  }

  // A step's lines, alike in a dry run and a real one; past the limit only
  // counted.
  void list(const Step& st) {
    if (listed_++ >= kListed) return;
    std::string aside = T("restoreAside", {shown(at(st.rel))});
    if (st.act != Step::Act::putBack) return say("  " + aside);
    say("  - " + shown(at(st.rel)));
    if (st.occupied) say("    " + aside);
  }

  // What stays in the backup, and how many lines the limit held back.
  void tail(const Plan& plan) {
    for (const auto& o : plan.outside)
      if (listed_++ < kListed) say("  " + T("restoreOutside", {o}));
    for (const auto& p : plan.problems) say(p);
    if (listed_ > kListed) say("  " + T("cleanMore", {listed_ - kListed}));
  }

  // This run's own folder for what it sets aside, and its record, made before
  // the first change; a stopped restore's folder is gone on with.
  Status ensureTarget() {
    if (!target_.empty()) return std::nullopt;
    auto reserved = reserveBackup(backupFolder(s_.machine, backupStampNow(s_.machine)), home_);
    if (!reserved) return reserved.error();
    target_ = *reserved;
    if (auto err = recordFrom(target_, baseName(source_))) {
      dropIfEmpty(target_);
      target_.clear();
      return err;
    }
    return std::nullopt;
  }

  // Moves what stands at rel into this run's folder, at its place there;
  // where it went.
  Result<std::string> setAside(const std::string& rel) { return stash(at(rel), home_, target_); }

  // After a failed move back: what was set aside for it returns.
  void unsetAside(const std::optional<std::string>& asideAt, const std::string& to) {
    if (!asideAt) return;
    crashPoint();
    if (auto err = renameNew(*asideAt, to)) return fail(*err);
    aside_--;
  }

  std::string liveCache() { return at(cacheFolderRel(home_)); }
  std::string targetCache() { return backupPlace(liveCache(), home_, target_); }

  void takeOut(const Step& st) {
    auto now = entryIdOf(at(st.rel));
    if (!now || *now != st.id) return;  // no longer what the restore put there
    Status err;
    if (st.group) err = moveCacheGroup(liveCache(), targetCache(), home_);
    else if (auto moved = setAside(st.rel); !moved) err = moved.error();
    if (err) {
      takeOutFailed_ = true;
      return fail(*err);
    }
    takenOut_++;
  }

  void clear(const Step& st) {
    Entry is = entryAt(at(st.rel));
    if (is == Entry::none || is == Entry::folder) return;  // the way is clear already
    if (auto moved = setAside(st.rel); !moved) fail(moved.error());
    else aside_++;
  }

  // The folder to below home, made (0700) where missing, reached without links.
  Status makeParent(const std::string& to) {
    std::string dir = dirName(to);
    if (auto err = checkNoLinks(dir, home_)) return err;
    if (entryAt(dir) == Entry::none)
      if (auto err = makeDirs(dir, 0700)) return err;
    return checkNoLinks(dir, home_);
  }

  void putBack(const Step& st) {
    const std::string to = at(st.rel), &from = st.from;
    if (auto err = checkNoLinks(dirName(to), home_)) return fail(*err);
    if (auto err = checkNoLinks(dirName(from), source_)) return fail(*err);
    auto id = entryIdOf(from);
    if (!id) return;  // gone from the backup since it was planned
    std::optional<std::string> asideAt;
    if (entryAt(to) != Entry::none) {
      if (!st.occupied && listed_ <= kListed) say("    " + T("restoreAside", {shown(to)}));
      auto moved = setAside(st.rel);
      if (!moved) return fail(moved.error());
      asideAt = *moved;
      aside_++;
    }
    Status err = makeParent(to);
    // Recorded before the move: an undo takes out only what is still this.
    if (!err) err = recordFill(target_, {st.rel, *id});
    if (!err) {
      crashPoint();
      err = renameNew(from, to);
    }
    if (err) {
      unsetAside(asideAt, to);
      return fail(*err);
    }
    syncDir(dirName(to));
    returned_++;
  }

  // The database with its companions: what of Word's stands there goes aside
  // as one group, then the backup's goes back as one.
  void putBackGroup(const Step& st) {
    const std::string live = liveCache(), &from = st.from;
    if (auto err = checkNoLinks(live, home_)) return fail(*err);
    if (auto err = checkNoLinks(from, source_)) return fail(*err);
    auto id = entryIdOf(joinPath(from, kCacheDb));
    if (!id) return;
    bool occupied = false;
    for (std::string_view part : kCacheGroup) occupied = occupied || entryAt(joinPath(live, part)) != Entry::none;
    if (occupied) {
      if (!st.occupied && listed_ <= kListed) say("    " + T("restoreAside", {shown(at(st.rel))}));
      if (auto err = moveCacheGroup(live, targetCache(), home_)) return fail(*err);
      aside_++;
    }
    Status err = recordFill(target_, {st.rel, *id});
    if (!err) err = moveCacheGroup(from, live, home_);
    if (err) {
      if (occupied && !moveCacheGroup(targetCache(), live, home_)) aside_--;
      return fail(*err);
    }
    returned_++;
  }

  // Whether this run's folder is worth keeping: something was set aside into
  // it, or its record names a place that still holds what went there.
  bool targetHolds(bool* setAsideThere) {
    *setAsideThere = false;
    if (auto entries = listDir(target_)) {
      for (const auto& e : *entries) {
        if (e.name == kRecordFile) continue;
        std::string path = joinPath(target_, e.name);
        if (entryAt(path) != Entry::folder || holdsItems(path)) *setAsideThere = true;
      }
    }
    if (*setAsideThere) return true;
    for (const auto& fill : readRecord(target_).fills)
      if (auto now = entryIdOf(at(fill.rel)); now && *now == fill.id) return true;
    return false;
  }

  int finish(const Plan& plan) {
    // The backup's own record goes once what it names is taken out; the
    // backup itself once it is empty. Only then is this run's record ended,
    // so that a run stopped before leaves one to finish.
    const std::string record = joinPath(source_, kRecordFile);
    if (plan.recordRead && !takeOutFailed_ && entryAt(record) != Entry::none) {
      crashPoint();
      (void)removeFile(record);
    }
    bool sourceGone = entryAt(source_) == Entry::none || dropIfEmpty(source_);
    bool kept = false, holdsSetAside = false;
    if (!target_.empty()) {
      kept = targetHolds(&holdsSetAside);
      if (kept) {
        if (auto err = recordDone(target_)) fail(*err);
        s_.lastBackup = target_;
      } else {
        crashPoint();
        (void)removeFile(joinPath(target_, kRecordFile));
        dropIfEmpty(target_);
      }
    }
    if (returned_ > 0) say(T("restoreDone", {returned_}));
    else if (failed_ == 0 && takenOut_ == 0 && aside_ == 0 && plan.outside.empty()) say("  " + T("cleanNone"));
    if (failed_ > 0 && returned_ == 0 && takenOut_ == 0) say(T("restoreFailed"));
    if (kept) say(T(holdsSetAside ? "restoreSetAside" : "restoreUndo", {shown(target_)}));
    // The last line names the backup that still holds something.
    if (!sourceGone) say(T("restoreLeftIn", {shown(source_)}));
    return failed_ > 0 ? kExitFailed : kExitDone;
  }

  Setup& s_;
  const std::string home_;
  std::string source_, target_;
  bool resumed_ = false;
  int listed_ = 0, returned_ = 0, takenOut_ = 0, aside_ = 0, failed_ = 0;
  bool takeOutFailed_ = false;
};

}  // namespace

std::string newestBackup(const Machine& m) {
  auto held = backupsWithItems(m);
  return held.empty() ? "" : held.front();
}

int restoreBackup(Setup& s, const std::string& path, bool dryRun, const WaitFn& wait) {
  if (isRoot()) {
    s.line(T("errRoot"));
    return kExitFailed;
  }
  const std::string home = s.machine.home;
  std::string named;
  if (!path.empty()) {
    auto at = backupAt(path, s.machine);
    if (!at) {
      s.line(visible(T("restoreNotBackup", {path})));
      return kExitBadCommand;
    }
    named = *at;
  } else if (newestBackup(s.machine).empty()) {
    s.line(T("restoreNone"));
    return kExitFailed;
  }
  if (dryRun) {
    auto chosen = choose(s.machine, named);
    if (!chosen) {
      s.line(T("restoreNone"));
      return kExitFailed;
    }
    Plan plan = makePlan(s.machine, chosen->source);
    return Runner(s, *chosen).dryRun(plan);
  }
  if (s.machine.wordRunning()) {
    s.line(T("restoreWord", {T("quitKeys")}));
    if (!wait || !wait()) {
      s.line(T("cleanCancel"));
      return kExitFailed;
    }
  }
  // One repair or restore at a time: two would move the same files.
  auto lock = holdRun(s);
  if (!lock) return kExitFailed;
  // A group a stopped run left in two folders is whole again before anything
  // is looked at.
  if (auto err = mendCacheGroup(home)) {
    s.line(visible("! " + shownError(*err, s.machine)));
    return kExitFailed;
  }
  auto chosen = choose(s.machine, named);
  if (!chosen) {
    s.line(T("restoreNone"));
    return kExitFailed;
  }
  Plan plan = makePlan(s.machine, chosen->source);
  return Runner(s, *chosen).run(plan);
}

}  // namespace tolvi
