#include "clean/clean.h"

#include <ctime>
#include <unistd.h>

#include "base/crash_point.h"
#include "base/files.h"
#include "components/selection.h"
#include "install/install.h"
#include "lang/messages.h"
#include "leftovers/leftovers.h"
#include "leftovers/purge.h"
#include "leftovers/stash.h"
#include "sys_darwin/places.h"
#include "sys_darwin/user.h"
#include "sys_darwin/word.h"

namespace tolvi {
namespace {

constexpr int kListed = 12;  // items listed by name; the rest are summed up

// The run's local start time as YYYYMMDD-HHMMSS, the backup folder's suffix.
std::string stampNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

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
    return 1;
  }
  if (!dryRun && checkWordRunning()) {
    s.line(T("cleanWord", {"Cmd+Q"}));
    if (!wait || !wait()) {
      s.line(T("cleanCancel"));
      return 1;
    }
  }
  // A run killed while writing the add-in left its fresh file beside it,
  // which names the add-in: ours to remove, not a trace to back up.
  if (!dryRun) removeStaleTemps(addinPath());
  CleanPlaces places = cleanPlaces(stampNow());
  std::vector<std::string> found = findLeftovers(places.roots);

  s.line(T(dryRun ? "cleanDry" : "cleanHead"));
  int shown = 0, counted = 0;
  for (const auto& path : found) {
    if (shown < kListed) s.line("  - " + pretty(path, places.home));
    if (dryRun) {
      counted++;
    } else if (auto err = stash(path, places.home, places.backup)) {
      s.line("    ! " + err->text);
    } else {
      afterStash(path);
      counted++;
    }
    shown++;
  }
  if (auto line = cleanExtra(places.home, places.backup, dryRun)) {
    if (shown < kListed) s.line("  - " + line->text);
    shown++;
    if (!line->failed) counted++;  // a failed line moved nothing it names
  }
  if (shown > kListed) s.line("  " + T("cleanMore", {shown - kListed}));
  if (counted == 0) {
    s.line("  " + T("cleanNone"));
    crashPoint();
    rmdir(places.backup.c_str());  // only when empty
  } else if (!dryRun) {
    s.lastBackup = places.backup;
    s.line(T("cleanDone", {counted, places.backup}));
  }
  s.line(T("cleanKept"));
  if (dryRun) return 0;
  s.line("");
  return installSel(s, cleanSel(s.sel));
}

int freshInstall(Setup& s, const std::vector<std::string>& sel, const WaitFn& wait) {
  // Without the add-in there is nothing of Word's to clean.
  if (!sel.empty() && !pickSet(sel).count("word")) return installSel(s, sel);
  s.sel = sel;
  // Nobody to ask while Word runs: install over it rather than not at all.
  if (!wait && checkWordRunning()) return installSel(s, cleanSel(sel));
  return clean(s, false, wait);
}

}  // namespace tolvi
