#include "install/install.h"

#include "base/exit_codes.h"
#include "base/files.h"
#include "base/paths.h"
#include "components/extensions.h"
#include "components/selection.h"
#include "core/consent.h"
#include "core/font_files.h"
#include "core/manifest.h"
#include "core/status.h"
#include "install/word_cache.h"
#include "lang/messages.h"
#include "sys/fonts.h"
#include "sys/user.h"
#include "sys/word.h"

namespace tolvi {
namespace {

// The extension kinds in the order they are installed and removed.
constexpr const char* kKinds[] = {"ext", "ffext"};

// Counts the steps and tells the window about each before it starts.
class Steps {
 public:
  Steps(const Setup& s, int total) : s_(s), total_(total) {}
  void next(const std::string& label) {
    if (s_.step) s_.step(++n_, total_, label);
  }

 private:
  const Setup& s_;
  int total_;
  int n_ = 0;
};

// How the add-in step ended.
enum class Addin { done, failed, refused };

// Installs the add-in file, printing the reason when it does not go in.
Addin installAddin(Setup& s) {
  const Machine& mc = s.machine;
  StatusInfo info = status(mc);
  if (!info.wordFound) s.line(T("noWord"));
  if (info.wordRunning) s.line(T("wordOpen"));
  if (!s.payload && s.src.empty()) s.line(T("getting", {s.site + "/manifest.xml"}));
  auto data = s.get("manifest.xml");
  if (!data) {
    s.line(T("errManifest", {data.error()}));
    return Addin::failed;
  }
  auto m = parseManifest(*data);
  if (!m) {
    s.line(T("errBad", {m.error()}));
    return Addin::failed;
  }
  std::string path = addinPath(mc.home);
  if (auto err = writeFile(mc.home, path, *data)) {
    s.line(T("errWrite", {reasonOf(*err, mc)}));
    // macOS kept us out of Word's container; the fonts and extensions lie
    // outside it, so they still go in.
    if (auto consent = consentLine(mc.home, *err, path)) {
      s.line(*consent);
      return Addin::refused;
    }
    return Addin::failed;
  }
  if (auto err = registerAddin(mc, m->id, path)) {
    s.line(T("errWrite", {reasonOf(*err, mc)}));
    return Addin::failed;
  }
  dropCachedSite(mc.home);
  s.line(T("doneAddin", {m->version, nativePath(path, mc)}));
  return Addin::done;
}

}  // namespace

int installSel(Setup& s, const std::vector<std::string>& sel) {
  if (isRoot()) {
    s.line(T("errRoot"));
    return kExitFailed;
  }
  auto keys = pickSet(sel);
  bool word = keys.count("word"), font = keys.count("font");
  int total = word + (font ? static_cast<int>(fonts.size()) : 0);
  for (const char* k : kKinds) total += static_cast<int>(keys.count(k));
  Steps steps(s, total);
  int result = kExitDone;
  Addin addin = Addin::done;

  if (word) {
    steps.next(T("stepAddin"));
    addin = installAddin(s);
    if (addin == Addin::failed) return kExitFailed;
  }
  if (font) {
    for (const auto& file : fonts) {
      steps.next(T("stepFont", {file}));
      if (fontPresent(s.machine, file)) {
        s.line(T("fontHave", {file}));
        continue;
      }
      Status err;
      auto data = s.get("fonts/" + std::string(file));
      if (!data) err = data.error();
      else err = installFont(s.machine, file, *data);
      if (err) {
        s.line(T("fontFail", {file, reasonOf(*err, s.machine)}));
        result = kExitPartly;
      } else {
        s.line(T("fontDone", {file}));
      }
    }
  }
  for (const char* kind : kKinds) {
    if (!keys.count(kind)) continue;
    std::string label(findExtKind(kind)->label);
    steps.next(T("stepExt", {label}));
    auto version = installExt(s, kind);
    if (!version) {
      s.line(T("extFail", {label, reasonOf(version.error(), s.machine)}));
      result = kExitPartly;
    } else {
      s.line(T("extDone", {label, *version, nativePath(extDir(s.machine.home, kind), s.machine)}));
    }
  }

  s.say("");
  if (result == kExitPartly) s.line(T("partly"));
  if (word && addin == Addin::done) {
    s.line(T("ready", {T("quitKeys")}));
    s.line(T("hint"));
  }
  if (result == kExitDone && keys.count("ext")) s.line(T("extNext"));
  if (result == kExitDone && keys.count("ffext")) s.line(T("ffNext"));
  // Without the add-in the install has failed, whatever else went in.
  return addin == Addin::refused ? kExitFailed : result;
}

int uninstallSel(Setup& s, const std::vector<std::string>& sel) {
  if (isRoot()) {
    s.line(T("errRoot"));
    return kExitFailed;
  }
  auto keys = sel.empty() ? std::set<std::string>{"word", "ext", "ffext"} : pickSet(sel);
  bool removed = false;
  for (const char* kind : kKinds) {
    if (!keys.count(kind)) continue;
    auto [gone, err] = removeExt(s.machine, kind);
    if (err) {
      s.line(T("uninstErr", {reasonOf(*err, s.machine)}));
      return kExitFailed;
    }
    if (gone) {
      s.line(T("extRemoved", {findExtKind(kind)->label}));
      removed = true;
    }
  }
  if (keys.count("word")) {
    std::string path = addinPath(s.machine.home);
    auto fail = [&](const Error& err) {
      s.line(T("uninstErr", {reasonOf(err, s.machine)}));
      if (auto consent = consentLine(s.machine.home, err, path)) s.line(*consent);
      return kExitFailed;
    };
    // Whether a file lies behind a link is not even looked at; a folder that
    // cannot be searched hides the file from the look below as before.
    if (auto err = checkNoLinks(path, s.machine.home); err && err->kind == ErrKind::refusedLink)
      return fail(*err);
    // A registration left without its file goes too.
    if (auto err = unregisterAddin(s.machine)) return fail(*err);
    if (auto there = entryInfo(path); there && there->kind != EntryKind::none) {
      if (auto err = removeAddinFile(s.machine, path)) return fail(*err);
      s.line(T("uninstDone"));
      s.line(T("fontsKept"));
      s.line(T("restart"));
      return kExitDone;
    }
  }
  if (!removed) s.line(T("uninstNone"));
  return kExitDone;
}

int uninstall(Setup& s) { return uninstallSel(s, {}); }

}  // namespace tolvi
