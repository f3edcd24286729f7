#include "clean/clean.h"

#include <algorithm>
#include <utility>
#include <ctime>
#include <optional>

#include "base/crash_point.h"
#include "base/exit_codes.h"
#include "base/files.h"
#include "base/local_time.h"
#include "base/paths.h"
#include "base/visible.h"
#include "clean/cache_group.h"
#include "components/selection.h"
#include "core/consent.h"
#include "install/install.h"
#include "lang/messages.h"
#include "leftovers/leftovers.h"
#include "leftovers/purge.h"
#include "leftovers/stash.h"
#include "sys/backup_layout.h"
#include "sys/run_lock.h"
#include "sys/user.h"
#include "sys/word.h"

namespace tolvi {

namespace {

// A local time as YYYYMMDD-HHMMSS, the backup folder's suffix.
std::string stampOf(std::time_t now) {
  std::tm tm = localTime(now);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

std::string backupStampNow(const Machine& m) { return stampOf(m.now()); }

std::optional<UniqueFd> holdRun(Setup& s) {
  auto lock = lockRun(s.machine.home);
  if (lock) return std::move(*lock);
  const Error& e = lock.error();
  if (e.kind == ErrKind::busy) s.line(T("runBusy"));
  else if (e.kind == ErrKind::refusedLink && !e.link.empty())
    s.line(visible("! " + T("cleanLink", {tildePath(e.link, s.machine)})));
  else s.line(visible("! " + e.text));
  return std::nullopt;
}

std::vector<std::string> cleanSel(const std::vector<std::string>& sel) {
  std::vector<std::string> out = {"word", "font"};
  if (!sel.empty()) {
    auto keys = pickSet(sel);
    if (keys.count("ext")) out.push_back("ext");
    if (keys.count("ffext")) out.push_back("ffext");
  }
  return out;
}

int clean(Setup& s, bool dryRun, const WaitFn& wait) {
  if (isRoot()) {
    s.line(T("errRoot"));
    return kExitFailed;
  }
  const Machine& m = s.machine;
  if (!dryRun && m.wordRunning()) {
    s.line(T("cleanWord", {T("quitKeys")}));
    if (!wait || !wait()) {
      s.line(T("cleanCancel"));
      return kExitFailed;
    }
  }
  // One repair or restore at a time: two would move the same files.
  std::optional<UniqueFd> lock;
  if (!dryRun && !(lock = holdRun(s))) return kExitFailed;
  // A restore stopped while moving Word's URL cache left it in two folders:
  // whole again before the purge reads it.
  if (!dryRun)
    if (auto err = mendCacheGroup(m.home)) {
      s.line(visible("! " + err->text));
      return kExitFailed;
    }
  // A run killed while writing the add-in left its fresh file beside it,
  // which names the add-in: ours to remove, not a trace to back up.
  if (!dryRun) removeStaleTemps(addinPath(m.home));
  const std::string& home = m.home;
  const std::string backupWanted = backupFolder(m, stampOf(m.now()));
  Found found = findLeftovers(traceRoots(home), home);

  // Names come from the disk: a control character in one must not forge a
  // line or a colour.
  auto say = [&](const std::string& text) { s.line(visible(text)); };
  int failed = 0;
  auto fail = [&](const Error& e) {
    say("    ! " + (e.link.empty() ? e.text : T("cleanLink", {tildePath(e.link, m)})));
    failed++;
  };

  s.line(T(dryRun ? "cleanDry" : "cleanHead"));
  for (const auto& err : found.errors) fail(err);
  // This run's own folder, never shared with another run of the same stamp.
  std::string backup;
  std::optional<Error> noBackup;
  if (!dryRun) {
    auto reserved = reserveBackup(backupWanted, home);
    if (reserved) backup = *reserved;
    else noBackup = reserved.error();
  }
  const std::string addin = normalPath(addinPath(home));
  std::string addinKept;  // where the old add-in file went, for a failed reinstall
  int shown = 0, counted = 0, moved = 0;
  bool consentTold = false;  // the consent line once per run, not per item
  for (const auto& path : found.paths) {
    if (shown < kListed) say("  - " + tildePath(path, m));
    if (dryRun) {
      counted++;
    } else if (noBackup) {
      fail(*noBackup);
    } else if (auto to = stash(path, home, backup); !to) {
      fail(to.error());
      if (auto consent = consentLine(home, to.error(), path); consent && !consentTold) {
        say(*consent);
        consentTold = true;
      }
    } else {
      afterStash(path);
      if (normalPath(path) == addin) addinKept = *to;
      counted++;
      moved++;
    }
    shown++;
  }
  // Without a backup folder of its own the purge would have nowhere safe to
  // put its copies: it is only counted, and shown as not done.
  bool purge = !dryRun && !noBackup;
  if (auto line = purgeWordCache(m, backup.empty() ? backupWanted : backup, !purge)) {
    if (shown < kListed) say("  - " + line->text);
    shown++;
    if (noBackup) fail(*noBackup);
    else if (line->failed) failed++;  // a failed line moved nothing it names
    else counted++;
  }
  if (shown > kListed) say("  " + T("cleanMore", {shown - kListed}));

  // Only a folder that got something is named; one that stayed empty (or
  // holds only folders a failed move made) goes again. A trace moved in is
  // proof enough, without a walk through all it brought.
  bool holds = !backup.empty() && (moved > 0 || (!dropIfEmpty(backup) && counted > 0));
  bool nothingDone = false;
  if (dryRun) {
    if (counted == 0 && failed == 0) say("  " + T("cleanNone"));
  } else if (holds) {
    s.lastBackup = backup;
    say(T("cleanDone", {counted, nativePath(backup, m)}));
  } else if (shown == 0 && failed == 0) {
    say("  " + T("cleanNone"));
  } else {
    // Found but nothing moved: no tick, and the run ends as failed.
    nothingDone = true;
    say(T("cleanFailed"));
  }
  s.line(T("cleanKept"));
  if (dryRun) return kExitDone;
  s.line("");
  int code = installSel(s, cleanSel(s.sel));
  // Also when this run moved nothing of the add-in's: a run stopped before
  // putting it back left it in its backup.
  if (code != kExitDone) restoreAddin(s, addinKept, home);
  return nothingDone ? kExitFailed : code;
}

namespace {

// The add-in file in the newest backup folder that holds one at its place
// below home: where a run stopped between the move and the put-back left it.
std::string newestKeptAddin(const std::string& addin, const Machine& m) {
  const std::string& home = m.home;
  auto rel = relPath(home, addin);
  if (!rel || rel->starts_with("..")) return "";
  for (const auto& backup : backupDirsNewestFirst(m)) {
    std::string kept = backupPlace(addin, home, backup);
    auto info = entryInfo(kept);
    if (info && info->kind == EntryKind::file && !checkNoLinks(kept, m.backups)) return kept;
  }
  return "";
}

}  // namespace

void restoreAddin(Setup& s, const std::string& keptIn, const std::string& home) {
  // The new add-in file could not be written: the user keeps the old one.
  // Only into an empty place, and never through a link.
  const std::string addin = normalPath(addinPath(home));
  auto there = entryInfo(addin);
  if (!there || there->kind != EntryKind::none) return;
  std::string kept = keptIn.empty() ? newestKeptAddin(addin, s.machine) : keptIn;
  if (kept.empty()) return;
  if (auto err = checkNoLinks(dirName(addin), home)) {
    s.line(visible("! " + (err->link.empty() ? err->text : T("cleanLink", {tildePath(err->link, s.machine)}))));
    return;
  }
  crashPoint();
  if (auto err = renameNew(kept, addin)) {
    s.line(visible("! " + err->text));
    return;
  }
  syncDir(dirName(addin));
  s.line(visible(T("cleanRestored", {addin})));
}

int freshInstall(Setup& s, const std::vector<std::string>& sel, const WaitFn& wait) {
  // Without the add-in there is nothing of Word's to clean.
  if (!sel.empty() && !pickSet(sel).count("word")) return installSel(s, sel);
  s.sel = sel;
  // Nobody to ask while Word runs: install over it rather than not at all.
  if (!wait && s.machine.wordRunning()) return installSel(s, cleanSel(sel));
  return clean(s, false, wait);
}

}  // namespace tolvi
