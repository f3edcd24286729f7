#include "components/zip_central.h"

#include <cstdint>

#include "lang/format.h"

namespace tolvi {
uint32_t zipNumber(std::string_view b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

Error badPackage(std::string text) { return Error{std::move(text), ErrKind::badPackage}; }

namespace {

uint32_t le(std::string_view b, size_t at, int n) { return zipNumber(b, at, n); }
Error bad(std::string text) { return badPackage(std::move(text)); }

}  // namespace

// libarchive streams each entry and cannot tell that two share their data, so
// the central directory is read here, for every platform's reader: its entries' local headers and data
// must follow each other in its order, without overlap, before the directory.
Status checkCentral(std::string_view b, size_t maxEntries, std::vector<CentralEntry>& entries) {
  const size_t size = b.size();
  if (size < 22) return bad("not a valid zip file");
  // The end record is the last one; one hidden in the comment would be read
  // by libarchive instead of the one checked here.
  size_t eocd = std::string_view::npos;
  size_t lowest = size > 22 + 65535 ? size - 22 - 65535 : 0;
  for (size_t i = size - 22 + 1; i-- > lowest;) {
    if (b.compare(i, 4, "PK\5\6") != 0) continue;
    if (eocd != std::string_view::npos) return bad("two end records");
    if (i + 22 + le(b, i + 20, 2) == size) eocd = i;
    else return bad("not a valid zip file");
  }
  if (eocd == std::string_view::npos) return bad("not a valid zip file");
  if (eocd >= 20 && b.compare(eocd - 20, 4, "PK\6\7") == 0) return bad("ZIP64 archives are not read");
  uint32_t disk = le(b, eocd + 4, 2), cdDisk = le(b, eocd + 6, 2);
  uint32_t onDisk = le(b, eocd + 8, 2), count = le(b, eocd + 10, 2);
  uint32_t cdSize = le(b, eocd + 12, 4), cdOff = le(b, eocd + 16, 4);
  if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOff == 0xFFFFFFFF)
    return bad("ZIP64 archives are not read");
  if (disk != 0 || cdDisk != 0 || onDisk != count) return bad("multi-disk archives are not read");
  if (count > maxEntries)
    return Error{format("%d entries, more than %d",
                        {static_cast<long long>(count), static_cast<long long>(maxEntries)}),
                 ErrKind::tooLarge};
  // Nothing between the directory and its end record: libarchive would move
  // every offset by such a gap.
  if (uint64_t{cdOff} + cdSize != eocd) return bad("central directory out of place");

  size_t p = cdOff, cdEnd = eocd;
  uint64_t dataEnd = 0;  // where the previous entry's data end
  for (uint32_t k = 0; k < count; k++) {
    if (p + 46 > cdEnd || b.compare(p, 4, "PK\1\2") != 0) return bad("central directory damaged");
    uint32_t csize = le(b, p + 20, 4), usize = le(b, p + 24, 4);
    uint32_t nameLen = le(b, p + 28, 2), extraLen = le(b, p + 30, 2), commentLen = le(b, p + 32, 2);
    uint32_t local = le(b, p + 42, 4);
    if (csize == 0xFFFFFFFF || usize == 0xFFFFFFFF || local == 0xFFFFFFFF)
      return bad("ZIP64 archives are not read");
    if (p + 46 + size_t{nameLen} + extraLen + commentLen > cdEnd) return bad("central directory damaged");
    CentralEntry e;
    e.name = b.substr(p + 46, nameLen);
    e.madeBy = static_cast<uint16_t>(le(b, p + 4, 2));
    e.flags = static_cast<uint16_t>(le(b, p + 8, 2));
    e.method = static_cast<uint16_t>(le(b, p + 10, 2));
    e.crc = le(b, p + 16, 4);
    e.csize = csize;
    e.usize = usize;
    e.attrs = le(b, p + 38, 4);
    e.local = local;
    p += 46 + size_t{nameLen} + extraLen + commentLen;
    if (local < dataEnd) return bad("entries share data or are out of order");
    if (uint64_t{local} + 30 > cdOff || b.compare(local, 4, "PK\3\4") != 0)
      return bad("local header missing");
    e.data = size_t{local} + 30 + le(b, local + 26, 2) + le(b, local + 28, 2);
    dataEnd = uint64_t{e.data} + csize;
    if (dataEnd > cdOff) return bad("entry data beyond the archive");
    entries.push_back(std::move(e));
  }
  if (p != cdEnd) return bad("central directory damaged");
  return std::nullopt;
}


}  // namespace tolvi
