#include "main/run.h"

#include <memory>

#include "base/build_info.h"
#include "base/exit_codes.h"
#include "base/line_reader.h"
#include "base/paths.h"
#include "base/site.h"
#include "clean/clean.h"
#include "clean/restore.h"
#include "components/selection.h"
#include "components/status_doc.h"
#include "core/status.h"
#include "core/update.h"
#include "gui/gui.h"
#include "install/install.h"
#include "lang/messages.h"
#include "main/menu.h"
#include "main/options.h"
#include "sys/alert.h"
#include "sys/terminal.h"

namespace tolvi {
namespace {

// The shared record holds its writer by pointer; the caller keeps ownership.
std::shared_ptr<Writer> borrow(Writer& w) { return std::shared_ptr<Writer>(&w, [](Writer*) {}); }

void println(Writer& out, const std::string& text) { out.write(text + "\n"); }

// A runtime that the window's library needs and the user can install: what
// is missing and where Microsoft offers it; empty for any other failure.
std::string missingRuntimeText(const Error& why) {
  if (why.kind == ErrKind::noVcRuntime)
    return T("noVcRuntime", {"https://aka.ms/vs/17/release/vc_redist.x64.exe"});
  if (why.kind == ErrKind::noWebView2)
    return T("noWebView2", {"https://developer.microsoft.com/microsoft-edge/webview2/"});
  return "";
}

// --status --json: the document and nothing else on the output, so that a
// management tool can parse it whole; the exit code says whether the add-in
// needs an install (0 in place and current, 4 missing or unreadable, 5 older
// than the one this installer carries).
int statusJson(const Setup& s, Writer& out) {
  StatusDoc d = statusDoc(s);
  // Paths come from the file system and need not be UTF-8.
  out.write(d.doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
  if (d.addin == "installed") return kExitDone;
  return d.addin == "outdated" ? kExitAddinOutdated : kExitAddinMissing;
}

}  // namespace

int run(const std::string& argv0, std::vector<std::string> args, int in, Writer& out,
        const Machine& m) {
  // macOS adds a process-serial argument when the bundle is opened from the Finder.
  std::erase_if(args, [](const std::string& a) { return a.rfind("-psn_", 0) == 0; });

  Options opts;
  ParseResult parsed = parseOptions(args, opts);
  setLang(opts.lang, m);
  if (!parsed.ok || !parsed.rest.empty()) {
    println(out, T("badArgs"));
    return kExitBadCommand;
  }
  if (opts.help) {
    println(out, T("help", {baseName(argv0)}));
    return kExitDone;
  }
  // --dry-run alone is the repair's; with --restore it is the restore's.
  if (opts.dryRun && !opts.restore) opts.clean = true;
  int actions = opts.install + opts.uninstall + opts.clean + opts.restore + opts.status + opts.version;
  if (actions > 1 || (opts.json && !opts.status)) {
    println(out, T("badArgs"));
    return kExitBadCommand;
  }

  Setup s = newSetup(opts.src, borrow(out), m);
  if (!opts.components.empty()) {
    auto ids = validComponents(opts.components);
    if (!ids) {
      println(out, T("badArgs"));
      return kExitBadCommand;
    }
    s.sel = *ids;
  }

  if (opts.version) {
    s.say("%s %s", {kVersion, kBuildDate});
    return kExitDone;
  }
  // The terminal's answers come through one buffered reader, shared by every asker.
  LineReader reader(in);
  auto waitFn = [&]() -> WaitFn {
    if (!isTerminal(in)) return nullptr;
    return waitWordConsole(m.wordRunning, reader, out);
  };
  if (opts.install) return freshInstall(s, s.sel, waitFn());
  if (opts.uninstall) return uninstallSel(s, s.sel);
  if (opts.clean) return clean(s, opts.dryRun, waitFn());
  if (opts.status && opts.json) return statusJson(s, out);
  if (opts.restore) return restoreBackup(s, opts.restorePath, opts.dryRun, waitFn());
  if (opts.status) {
    for (const auto& l : statusLines(s, status(m))) s.line(l);
    std::string newer = newerSetup(s, std::chrono::seconds(3));
    if (!newer.empty()) s.line(T("newer", {newer, s.site}));
    return kExitDone;
  }

  if (opts.gui || !isTerminal(in) || !m.getenv("TOLVI_AUTORUN").empty()) {
    Error why;
    int rc = runGUI(s, &why);
    if (rc >= 0) return rc;
    // With TOLVI_DEBUG the events go to standard error; so does why none came.
    if (!m.getenv("TOLVI_DEBUG").empty()) FdWriter(2).write("window: " + why.text + "\n");
    std::string missing = missingRuntimeText(why);
    // Started from the Finder nobody sees the menu: say why before it ends.
    if (!isTerminal(in)) systemAlert(scriptCode() == "uz" ? kName : kNameLatin,
                                     missing.empty() ? T("noWindow", {why.text}) : missing);
    else if (!missing.empty()) out.write(missing + "\n");
    s.out = borrow(out);
  }
  return consoleMenu(s, reader, out);
}

}  // namespace tolvi
