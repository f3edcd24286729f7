// The status as one JSON document for management tools that roll the
// installer out to many Macs: the same probes as the report people read,
// with states and paths instead of sentences. docs/status.schema.json
// describes it; a change of its shape raises kStatusSchema.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/setup.h"

namespace tolvi {

inline constexpr int kStatusSchema = 1;

struct StatusDoc {
  nlohmann::ordered_json doc;  // members in the documented order
  // The add-in's state, "installed", "outdated", "invalid" or "missing": the
  // one a management tool branches on (the entry point makes it the exit code).
  std::string addin;
};

// Looks at the disk and the processes; never asks the network, so that a
// management tool's run never waits on a site that does not answer.
StatusDoc statusDoc(const Setup& s);

}  // namespace tolvi
