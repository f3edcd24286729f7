// The central directory of a ZIP archive held in memory, checked before any
// library reads it: pure, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvi {

// One entry as the central directory records it.
struct CentralEntry {
  std::string name;        // as stored
  uint16_t madeBy = 0;     // "version made by": its high byte is the system (3: Unix)
  uint16_t flags = 0;      // general purpose bits
  uint16_t method = 0;     // 0 stored, 8 deflated
  uint32_t crc = 0, csize = 0, usize = 0;
  uint32_t attrs = 0;      // external attributes: Unix mode in the high half, DOS bits low
  uint32_t local = 0;      // offset of the local header
  size_t data = 0;         // offset of the data, past the local header
};

// One plain (not ZIP64, single-disk) directory of at most maxEntries entries
// whose data lie inside the archive, follow each other in the directory's
// order and never overlap; entries gets them in that order.
Status checkCentral(std::string_view bytes, size_t maxEntries, std::vector<CentralEntry>& entries);

// The n-byte (n ≤ 4) little-endian number at b[at], as ZIP stores numbers;
// the caller keeps it inside b.
uint32_t zipNumber(std::string_view b, size_t at, int n);
// A refusal of the package: text, of kind badPackage.
Error badPackage(std::string text);

}  // namespace tolvi
