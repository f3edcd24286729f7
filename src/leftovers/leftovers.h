// Traces of the add-in that Word keeps in its folders and web caches.
#pragma once

#include <string>
#include <vector>

#include "sys_darwin/places.h"

namespace tolvi {

// The add-in site's host as built in ("tolvimar.uz"); never taken from the
// environment, so no setting can widen what the repair touches.
std::string siteHost();

// Walks the roots (never following links) and returns the outermost paths
// that name the add-in or its site, sorted. Unreadable places are passed over.
std::vector<std::string> findLeftovers(const std::vector<CleanRoot>& roots);

// paths sorted by bytes, without duplicates and without any path inside
// another one kept.
std::vector<std::string> outermost(std::vector<std::string> paths);

// After the add-in file was written: drops the site's cached responses from
// Word's network cache so that Word loads the add-in's pages afresh. Never fails.
void afterInstall();

}  // namespace tolvi
