/*
 * Gathers the state of Word, the font and the browsers into rows, and separately finds the version
 * on offer. One status call serves the Word and font rows, while each browser is looked up by
 * itself. The to_json overloads let nlohmann convert a Snapshot, and through it each Comp.
 */
#include "components/snapshot.h"

#include "components/browsers.h"
#include "components/extensions.h"
#include "core/manifest.h"
#include "core/status.h"

namespace tolvi {

void to_json(nlohmann::json& j, const Comp& c) {
  j = nlohmann::json{{"id", c.id}, {"found", c.found}, {"installed", c.installed}};
  if (!c.version.empty()) j["version"] = c.version;
  j["pick"] = c.pick;
}

void to_json(nlohmann::json& j, const Snapshot& s) {
  j = nlohmann::json{{"comps", s.comps}, {"wordRunning", s.wordRunning}};
}

Snapshot snapshotNow(const Setup& s) {
  const Machine& m = s.machine;
  StatusInfo info = status(m);
  Snapshot snap;
  snap.comps.push_back({"word", info.wordFound, info.installed, info.version, true});
  snap.comps.push_back({"font", true, info.fontOK, "", !info.fontOK});
  for (const auto& b : browsers) {
    bool found = browserFound(b, m);
    // Looked up by kind, not by id, so browsers of one kind report the same extension.
    ExtState ext = extInstalled(m.home, b.kind);
    snap.comps.push_back({std::string(b.id), found, ext.installed, ext.version,
                          found && !ext.installed});
  }
  snap.wordRunning = info.wordRunning;
  return snap;
}

std::string latestManifest(const Setup& s) {
  Result<std::string> data = Error{};
  if (s.payload || !s.src.empty()) {
    data = s.get("manifest.xml");
  } else {
    // A copy, so the short timeout does not touch the client held in the setup.
    HttpClient quick = s.client;
    quick.timeout = std::chrono::seconds(4);
    data = fetchWith(quick, s.site + "/manifest.xml");
  }
  if (!data) return "";
  auto m = parseManifest(*data);
  return m ? m->version : "";
}

}  // namespace tolvi
