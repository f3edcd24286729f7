/*
 * Builds small ZIP archives in memory, runs them through open, next and read, and compares the
 * entries or the error that come out. makeZip records where each header starts, so that a test can
 * overwrite single fields afterwards; readAll walks an archive to its end or first error. Which
 * header is patched decides where a case fails: a field changed alike in both gets past next and
 * fails in read, while one changed in the local header alone is caught by next.
 */
#include "components/zip_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "components/package_check.h"

namespace tolvi {
namespace {

// The reader takes the system from the high byte: 3 here for Unix, 0 for DOS.
constexpr uint16_t kUnix = 0x0314, kDos = 0x0014;  // "version made by": system and 2.0

struct Member {
  std::string name, data;
  uint16_t method = 8;  // 0 stored, 8 deflated
  uint16_t madeBy = kUnix;
  // The Unix mode sits in the upper 16 bits; 0100644 is a regular file, so by default a member is
  // neither folder nor link.
  uint32_t attrs = 0100644u << 16;
  uint16_t flags = 0;
};

// A plain archive; where each local header and directory record starts is kept
// for the tests that damage one of them.
struct Zip {
  std::string bytes;
  std::vector<size_t> local, central;
};

// Appends the n lowest bytes of v, lowest first: 0x0314 with n = 2 becomes 14 03.
void putLe(std::string& b, uint32_t v, int n) {
  for (int i = 0; i < n; i++) b += static_cast<char>((v >> (8 * i)) & 0xff);
}
// Overwrites in place, so the length and the recorded offsets stay valid.
void setLe(std::string& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; i++) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Window bits of -15 give a bare deflate stream without zlib header or checksum, as the reader's
// inflateInit2 expects. The buffer of deflateBound size lets a single deflate call finish.
std::string deflateRaw(const std::string& in) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Zip makeZip(const std::vector<Member>& members) {
  Zip z;
  std::string cd;
  for (const Member& m : members) {
    std::string packed = m.method == 8 ? deflateRaw(m.data) : m.data;
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()),
                                               static_cast<uInt>(m.data.size())));
    bool after = m.flags & 8;  // crc and sizes only in the directory (and a descriptor)
    z.local.push_back(z.bytes.size());
    z.bytes += "PK\3\4";
    // With the signature these fill 14 bytes, which puts the CRC-32 at +14, the packed size at
    // +18, the full size at +22 and the name at +30; the damage cases patch by these offsets.
    for (uint32_t v : {20u, uint32_t{m.flags}, uint32_t{m.method}, 0u, 0u}) putLe(z.bytes, v, 2);
    putLe(z.bytes, after ? 0 : crc, 4);
    putLe(z.bytes, after ? 0 : static_cast<uint32_t>(packed.size()), 4);
    putLe(z.bytes, after ? 0 : static_cast<uint32_t>(m.data.size()), 4);
    putLe(z.bytes, static_cast<uint32_t>(m.name.size()), 2);
    putLe(z.bytes, 0, 2);
    z.bytes += m.name + packed;
    z.central.push_back(cd.size());
    cd += "PK\1\2";
    // One field more than in the local header, so the same values sit two bytes further on: flags
    // at +8, method at +10, CRC-32 at +16, full size at +24. The local header's offset is at +42.
    for (uint32_t v : {uint32_t{m.madeBy}, 20u, uint32_t{m.flags}, uint32_t{m.method}, 0u, 0u}) putLe(cd, v, 2);
    putLe(cd, crc, 4);
    putLe(cd, static_cast<uint32_t>(packed.size()), 4);
    putLe(cd, static_cast<uint32_t>(m.data.size()), 4);
    putLe(cd, static_cast<uint32_t>(m.name.size()), 2);
    for (int k = 0; k < 4; k++) putLe(cd, 0, 2);  // extra, comment, disk, internal
    putLe(cd, m.attrs, 4);
    putLe(cd, static_cast<uint32_t>(z.local.back()), 4);
    cd += m.name;
  }
  size_t cdOff = z.bytes.size();
  // Until here these count from the start of cd; setLe needs them as places in bytes.
  for (size_t& c : z.central) c += cdOff;
  z.bytes += cd + "PK\5\6";
  putLe(z.bytes, 0, 4);
  putLe(z.bytes, static_cast<uint32_t>(members.size()), 2);
  putLe(z.bytes, static_cast<uint32_t>(members.size()), 2);
  putLe(z.bytes, static_cast<uint32_t>(cd.size()), 4);
  putLe(z.bytes, static_cast<uint32_t>(cdOff), 4);
  putLe(z.bytes, 0, 2);
  return z;
}

struct Read {
  std::string name, content;
  bool dir = false, link = false;
  bool operator==(const Read&) const = default;
};

// Every entry with its content, or the first error.
Result<std::vector<Read>> readAll(const std::string& bytes, size_t limit = 1 << 20) {
  // The archive keeps only a view of bytes, so a temporary passed in must last through this call;
  // what is returned holds copies.
  auto zip = ZipArchive::open(bytes, 100);
  if (!zip) return zip.error();
  std::vector<Read> out;
  for (;;) {
    auto next = zip->next();
    if (!next) return next.error();
    if (!*next) return out;
    Read r{(*next)->name, "", (*next)->dir, (*next)->link};
    if (!r.dir) {
      auto content = zip->read(limit);
      if (!content) return content.error();
      r.content = *content;
    }
    out.push_back(r);
  }
}

TEST(ZipReader, StoredDeflatedFoldersAndLinks) {
  const std::string text(5000, 'a');
  Member descriptor{"late.txt", "sizes after the data"};
  descriptor.flags = 8;
  // The name has no trailing slash, so only attribute 0x10 together with the DOS system makes this
  // a folder; for "unix" it is the mode's type, 040000.
  Member dosDir{"dos", ""};
  dosDir.madeBy = kDos;
  dosDir.attrs = 0x10;
  Member unixDir{"unix", "", 0};
  unixDir.attrs = 040755u << 16;
  Member link{"link", "/etc/passwd"};
  link.attrs = 0120777u << 16;
  Zip z = makeZip({{"manifest.json", "{}", 0},
                   {"deflated.js", text},
                   {"\xD0\xB6/\xC3\xA9.txt", "utf-8 name"},
                   {"folder/", "", 0},
                   dosDir,
                   unixDir,
                   link,
                   descriptor,
                   {"empty", ""}});
  auto got = readAll(z.bytes);
  ASSERT_TRUE(got) << got.error().text;
  const std::vector<Read> want = {
      {"manifest.json", "{}"},
      {"deflated.js", text},
      {"\xD0\xB6/\xC3\xA9.txt", "utf-8 name"},
      {"folder/", "", true},
      {"dos", "", true},
      {"unix", "", true},
      {"link", "/etc/passwd", false, true},  // a link's content is its text
      {"late.txt", "sizes after the data"},
      {"empty", ""},
  };
  EXPECT_EQ(*got, want);
}

// Names reach the caller as stored; those that would leave the folder are the
// package check's to refuse, the same on every system.
TEST(ZipReader, HostileNamesComeThroughForThePackageCheck) {
  for (const std::string name : {"../x", "/etc/x", "a/../../x", "a\\b", "c:x"}) {
    SCOPED_TRACE(name);
    auto got = readAll(makeZip({{name, "x"}}).bytes);
    ASSERT_TRUE(got) << got.error().text;
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0].name, name);
    EXPECT_TRUE(escapes(normalPath(name))) << normalPath(name);
  }
}

// In the damaged data case, 30 bytes of header and 5 of name lead to the first deflate byte; the
// low bits of 0xFF there give block type 3, which deflate does not define.
TEST(ZipReader, DamagedOrHostileMembersAreRefused) {
  const std::string text = "some text that deflates well, some text that deflates well";
  const std::vector<Member> one = {{"a.txt", text}};
  const struct {
    const char* what;
    std::vector<Member> members;
    // Applied to the finished archive; null leaves it as built.
    std::function<void(Zip&)> change;
    ErrKind kind;
    std::string error;  // a prefix of it
  } cases[] = {
      {"a wrong CRC-32", one,
       [](Zip& z) {
         // Both headers get the same wrong value, so the mismatch shows only after inflating.
         setLe(z.bytes, z.local[0] + 14, 1, 4);
         setLe(z.bytes, z.central[0] + 16, 1, 4);
       },
       ErrKind::badPackage, "CRC-32 differs"},
      {"more data than the directory says", one,
       [](Zip& z) {
         // The text has 58 bytes. With 10 claimed, the inflater gets 11 bytes of room and fills
         // them before the stream ends.
         setLe(z.bytes, z.local[0] + 22, 10, 4);
         setLe(z.bytes, z.central[0] + 24, 10, 4);
       },
       ErrKind::badPackage, "entry larger than the central directory says"},
      {"less data than the directory says", one,
       [&](Zip& z) {
         // With 100 claimed, the stream ends after 58 bytes with room left, so the total gives the
         // error.
         setLe(z.bytes, z.local[0] + 22, 100, 4);
         setLe(z.bytes, z.central[0] + 24, 100, 4);
       },
       ErrKind::badPackage, "entry size differs"},
      {"damaged deflate data", one, [](Zip& z) { z.bytes[z.local[0] + 30 + 5] = '\xFF'; }, ErrKind::badPackage,
       "deflated data"},
      {"a stored entry whose sizes differ", {{"a.txt", text, 0}},
       [](Zip& z) {
         setLe(z.bytes, z.local[0] + 22, 3, 4);
         setLe(z.bytes, z.central[0] + 24, 3, 4);
       },
       ErrKind::badPackage, "stored entry whose sizes differ"},
      {"another compression method", one,
       [](Zip& z) {
         setLe(z.bytes, z.local[0] + 8, 12, 2);
         setLe(z.bytes, z.central[0] + 10, 12, 2);
       },
       ErrKind::badPackage, "compression method 12"},
      {"an encrypted entry", one,
       [](Zip& z) {
         setLe(z.bytes, z.local[0] + 6, 1, 2);
         setLe(z.bytes, z.central[0] + 8, 1, 2);
       },
       ErrKind::badPackage, "encrypted entries"},
      {"a local name other than the directory's", one, [](Zip& z) { z.bytes[z.local[0] + 30] = 'b'; },
       ErrKind::badPackage, "entry name \"a.txt\" is stored as \"b.txt\""},
      {"local sizes other than the directory's", one, [](Zip& z) { setLe(z.bytes, z.local[0] + 22, 7, 4); },
       ErrKind::badPackage, "entry \"a.txt\": local header disagrees"},
      {"a name that is not UTF-8", {{"a\xFF.txt", "x"}}, nullptr, ErrKind::badPackage, "entry name"},
      {"over the limit", {{"big", std::string(2 << 20, 'z')}}, nullptr, ErrKind::tooLarge, "more than 1048576 bytes"},
      {"entries sharing their data", {{"a", text}, {"b", text}},
       [](Zip& z) {
         // Points the second record at the first member's local header, so both claim the same
         // data.
         setLe(z.bytes, z.central[1] + 42, 0, 4);
       },
       ErrKind::badPackage, "entries share data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Zip z = makeZip(c.members);
    if (c.change) c.change(z);
    auto got = readAll(z.bytes);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, c.kind) << got.error().text;
    // Only the start is compared, since some messages go on with details such as zlib's own text.
    EXPECT_TRUE(got.error().text.starts_with(c.error)) << got.error().text;
  }
}

}  // namespace
}  // namespace tolvi
