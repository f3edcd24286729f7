#include "components/status_doc.h"

#include <cerrno>

#include "base/build_info.h"
#include "base/files.h"
#include "base/paths.h"
#include "components/browsers.h"
#include "components/extensions.h"
#include "components/snapshot.h"
#include "core/font_files.h"
#include "core/status.h"
#include "core/update.h"
#include "sys/backup_layout.h"
#include "sys/fonts.h"

namespace tolvi {
namespace {

using json = nlohmann::ordered_json;

json textOrNull(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }

// Something lies there, whatever it is, reached without a link below home
// (what lies behind one is not ours, so not there).
bool present(const std::string& path, const std::string& home) {
  if (checkNoLinks(path, home)) return false;
  auto info = entryInfo(path);
  return info && info->kind != EntryKind::none;
}

// Nothing lies there for certain; a folder on the way that shuts the user out
// hides what may be there.
bool absent(const std::string& path) {
  auto info = entryInfo(path);
  return info ? info->kind == EntryKind::none : info.error().errnum == ENOTDIR;
}

json comp(const Machine& m, const std::string& state, const std::string& version, const std::string& path,
          bool found, const std::string& available = "") {
  return json{{"state", state},
              {"version", textOrNull(version)},
              {"available", textOrNull(available)},
              {"path", nativePath(path, m)},
              {"found", found}};
}

}  // namespace

StatusDoc statusDoc(const Setup& s) {
  const Machine& m = s.machine;
  StatusInfo info = status(m);
  StatusDoc out;

  // The version this installer would put in place; only from what it carries
  // or was given, never from the site.
  std::string available = (s.payload || !s.src.empty()) ? latestManifest(s) : "";
  if (info.installed) {
    bool older = !available.empty() && newerVersion(available, info.version);
    out.addin = older ? "outdated" : "installed";
  } else {
    // A file that cannot be read (nor even be looked at) or is no acceptable
    // manifest: a repair's case. What lies behind a link is not ours: missing.
    auto link = checkNoLinks(info.path, m.home);
    bool behindLink = link && (link->kind == ErrKind::refusedLink || link->kind == ErrKind::outsideHome);
    out.addin = behindLink || absent(info.path) ? "missing" : "invalid";
  }

  json comps;
  comps["word"] = comp(m, out.addin, info.installed ? info.version : "", info.path, info.wordFound, available);
  size_t fontsThere = 0;
  for (std::string_view file : fonts) fontsThere += fontPresent(m, file);
  std::string fontState = fontsThere == fonts.size() ? "installed" : fontsThere ? "partial" : "missing";
  comps["font"] = comp(m, fontState, "", fontDirs(m)[0], true);
  for (const auto& b : browsers) {
    ExtState ext = extInstalled(m.home, b.kind);
    std::string dir = extDir(m.home, b.kind);
    // A folder without a readable manifest.json is a broken unpack.
    std::string state = ext.installed ? "installed" : present(dir, m.home) ? "partial" : "missing";
    comps[std::string(b.id)] = comp(m, state, ext.installed ? ext.version : "", dir, browserFound(b, m));
  }

  std::string backup = newestBackupDir(m);
  std::vector<std::string> held = backupsWithItems(m);
  for (auto& dir : held) dir = nativePath(dir, m);
  out.doc = json{
      {"schema", kStatusSchema},
      {"installer",
       {{"version", kVersion},
        {"buildDate", kBuildDate},
        {"buildType", textOrNull(kBuildType)},
        {"payload", s.payload != nullptr},
        {"source", textOrNull(s.src)}}},
      {"word", {{"installed", info.wordFound}, {"running", info.wordRunning}}},
      {"components", comps},
      {"backup", textOrNull(nativePath(backup, m))},
      // Every folder a restore could still give something back from.
      {"backups", held},
      // A build that carries its files never asks; one that does not would
      // wait on the site, which a management tool's run must not.
      {"update", {{"checked", false}, {"reason", s.payload ? "payload" : "skipped"}, {"newer", nullptr}}},
  };
  return out;
}

}  // namespace tolvi
