// Traces of the add-in that Word keeps in its folders and web caches.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace tolvi {

// The add-in site's host as built in ("tolvimar.uz"); never taken from the
// environment, so no setting can widen what the repair touches.
std::string siteHost();

// A folder the repair searches for traces.
struct SearchRoot {
  std::string dir;                // absolute path of a searched folder
  bool wef = false;               // Office web-extension data: small files are read too
  std::vector<std::string> skip;  // subfolder names never entered, any case
};

// Where Word and its web-view host keep traces of a sideloaded add-in, below
// home: the sideload folder, Office's web-extension data, and their WebKit
// stores and caches.
std::vector<SearchRoot> traceRoots(const std::string& home);

struct Found {
  std::vector<std::string> paths;  // outermost traces, sorted
  std::vector<Error> errors;       // folders that could not be searched
};

// Walks the roots (never following links) and returns the outermost paths
// that name the add-in or its site, sorted. A missing root or folder is
// passed over; any other folder that cannot be searched (a link on the way
// from home to a root, no permission, no descriptors left) is an error
// beside the paths. home empty: the way to the roots is not checked.
Found findLeftovers(const std::vector<SearchRoot>& roots, const std::string& home);

// paths sorted by bytes, without duplicates and without any path inside
// another one kept.
std::vector<std::string> outermost(std::vector<std::string> paths);

}  // namespace tolvi
