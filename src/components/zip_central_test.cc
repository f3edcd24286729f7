#include "components/zip_central.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolvi {
namespace {

void putLe(std::string& b, uint32_t v, int n) {
  for (int i = 0; i < n; i++) b += static_cast<char>((v >> (8 * i)) & 0xff);
}
void setLe(std::string& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; i++) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

struct Stored {
  std::string name, data;
  int local = -1;  // another entry's local header to point at; -1: its own
};

// A plain archive of stored entries, laid out as any packer writes one; the
// central directory starts at cd and its end record at eocd.
struct Zip {
  std::string bytes;
  size_t cd = 0, eocd = 0;
};

Zip makeZip(const std::vector<Stored>& entries) {
  Zip z;
  std::vector<uint32_t> offsets;
  for (const auto& e : entries) {
    offsets.push_back(static_cast<uint32_t>(z.bytes.size()));
    z.bytes += "PK\3\4";
    putLe(z.bytes, 20, 2);
    putLe(z.bytes, 0, 2);  // flags
    putLe(z.bytes, 0, 2);  // stored
    putLe(z.bytes, 0, 4);  // time and date
    putLe(z.bytes, 0, 4);  // crc, not looked at here
    putLe(z.bytes, static_cast<uint32_t>(e.data.size()), 4);
    putLe(z.bytes, static_cast<uint32_t>(e.data.size()), 4);
    putLe(z.bytes, static_cast<uint32_t>(e.name.size()), 2);
    putLe(z.bytes, 0, 2);
    z.bytes += e.name + e.data;
  }
  z.cd = z.bytes.size();
  for (size_t i = 0; i < entries.size(); i++) {
    const auto& e = entries[i];
    z.bytes += "PK\1\2";
    putLe(z.bytes, 20, 2);
    putLe(z.bytes, 20, 2);
    putLe(z.bytes, 0, 2);
    putLe(z.bytes, 0, 2);
    putLe(z.bytes, 0, 4);
    putLe(z.bytes, 0, 4);
    putLe(z.bytes, static_cast<uint32_t>(e.data.size()), 4);
    putLe(z.bytes, static_cast<uint32_t>(e.data.size()), 4);
    putLe(z.bytes, static_cast<uint32_t>(e.name.size()), 2);
    putLe(z.bytes, 0, 2);  // extra
    putLe(z.bytes, 0, 2);  // comment
    putLe(z.bytes, 0, 2);  // disk
    putLe(z.bytes, 0, 2);
    putLe(z.bytes, 0, 4);
    putLe(z.bytes, offsets[e.local < 0 ? i : static_cast<size_t>(e.local)], 4);
    z.bytes += e.name;
  }
  z.eocd = z.bytes.size();
  z.bytes += "PK\5\6";
  putLe(z.bytes, 0, 2);
  putLe(z.bytes, 0, 2);
  putLe(z.bytes, static_cast<uint32_t>(entries.size()), 2);
  putLe(z.bytes, static_cast<uint32_t>(entries.size()), 2);
  putLe(z.bytes, static_cast<uint32_t>(z.eocd - z.cd), 4);
  putLe(z.bytes, static_cast<uint32_t>(z.cd), 4);
  putLe(z.bytes, 0, 2);
  return z;
}

TEST(CheckCentral, PlainArchivesPassAndEveryOtherShapeIsRefused) {
  const std::vector<Stored> two = {{"a.js", "one"}, {"b/c.json", "two"}};
  const struct {
    const char* what;
    std::vector<Stored> entries;
    std::function<void(Zip&)> change;
    size_t maxEntries;
    std::string error;  // empty: passes
  } cases[] = {
      {"two plain entries", two, nullptr, 2, ""},
      {"no entries at all", {}, nullptr, 2, ""},
      {"more entries than allowed", two, nullptr, 1, "2 entries, more than 1"},
      {"too short for an end record", two, [](Zip& z) { z.bytes.resize(21); }, 2, "not a valid zip file"},
      {"bytes after the end record", two, [](Zip& z) { z.bytes += "x"; }, 2, "not a valid zip file"},
      {"an end record hidden in the comment", two,
       [](Zip& z) {
         std::string fake = "PK\5\6" + std::string(18, '\0');
         setLe(z.bytes, z.eocd + 20, static_cast<uint32_t>(fake.size()), 2);
         z.bytes += fake;
       },
       2, "two end records"},
      {"a ZIP64 entry count", two,
       [](Zip& z) {
         setLe(z.bytes, z.eocd + 8, 0xFFFF, 2);
         setLe(z.bytes, z.eocd + 10, 0xFFFF, 2);
       },
       2, "ZIP64 archives are not read"},
      {"a second disk", two, [](Zip& z) { setLe(z.bytes, z.eocd + 4, 1, 2); }, 2,
       "multi-disk archives are not read"},
      {"a gap before the end record", two,
       [](Zip& z) {
         z.bytes.insert(z.eocd, "gap");
         z.eocd += 3;
       },
       2, "central directory out of place"},
      {"two entries sharing their data", {{"a.js", "one"}, {"b.js", "one", 0}}, nullptr, 2,
       "entries share data or are out of order"},
      {"a damaged directory entry", two, [](Zip& z) { z.bytes[z.cd] = 'X'; }, 2, "central directory damaged"},
      {"a missing local header", two, [](Zip& z) { z.bytes[0] = 'X'; }, 2, "local header missing"},
      {"data running into the directory", two, [](Zip& z) { setLe(z.bytes, z.cd + 20, 1000, 4); }, 2,
       "entry data beyond the archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Zip z = makeZip(c.entries);
    if (c.change) c.change(z);
    std::vector<CentralEntry> entries;
    Status err = checkCentral(z.bytes, c.maxEntries, entries);
    if (c.error.empty()) {
      EXPECT_FALSE(err) << err->text;
      // Names as stored, and where each entry's own data lie.
      std::vector<std::string> want, names, data, wantData;
      for (const auto& e : c.entries) want.push_back(e.name);
      for (const auto& e : c.entries) wantData.push_back(e.data);
      for (const auto& e : entries) names.push_back(e.name);
      for (const auto& e : entries) data.push_back(z.bytes.substr(e.data, e.csize));
      EXPECT_EQ(names, want);
      EXPECT_EQ(data, wantData);
    } else {
      ASSERT_TRUE(err);
      EXPECT_EQ(err->text, c.error);
    }
  }
}

}  // namespace
}  // namespace tolvi
