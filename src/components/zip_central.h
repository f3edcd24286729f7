// The central directory of a ZIP archive held in memory, checked before any
// library reads it: pure, no I/O.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvi {

// One plain (not ZIP64, single-disk) directory of at most maxEntries entries
// whose data lie inside the archive, follow each other in the directory's
// order and never overlap; names gets the entries' names as stored.
Status checkCentral(std::string_view bytes, size_t maxEntries, std::vector<std::string>& names);

}  // namespace tolvi
