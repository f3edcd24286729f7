// The state of every component as the window shows it, and the newest add-in
// version the installer can offer.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/setup.h"

namespace tolvi {

struct Comp {
  std::string id;
  bool found = false;      // the application it belongs to is there
  bool installed = false;
  std::string version;     // left out of the JSON when empty
  bool pick = false;       // ticked in advance
};

struct Snapshot {
  std::vector<Comp> comps;  // word, font, chrome, edge, firefox
  bool wordRunning = false;
};

void to_json(nlohmann::json& j, const Comp& c);
void to_json(nlohmann::json& j, const Snapshot& s);

// Built afresh on every call.
Snapshot snapshotNow(const Setup& s);
// The carried (or source) manifest's Version; without either, the site's
// manifest asked once within 4 s. Empty on any failure.
std::string latestManifest(const Setup& s);

}  // namespace tolvi
