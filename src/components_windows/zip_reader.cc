#include "components/zip_reader.h"

#include <zlib.h>

#include <climits>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "components/zip_central.h"
#include "lang/format.h"

namespace tolvi {
namespace {

uint32_t le(std::string_view b, size_t at, int n) { return zipNumber(b, at, n); }
Error bad(std::string text) { return badPackage(std::move(text)); }

constexpr uint16_t kEncrypted = 0x0001, kStrongEncryption = 0x0040;
constexpr uint16_t kSizesAfterData = 0x0008;  // crc and sizes in a data descriptor, the local header's are 0
constexpr uint16_t kStored = 0, kDeflated = 8;
constexpr unsigned kUnix = 3, kDos = 0;  // "version made by" systems whose attributes are read
constexpr uint32_t kTypeMask = 0170000, kTypeDir = 0040000, kTypeLink = 0120000;
constexpr uint32_t kDosDir = 0x10;

// A name the file layer cannot turn into a Windows name one to one: two such
// names could land on one file behind the clash check's back.
bool validName(std::string_view name) {
  for (size_t i = 0; i < name.size();) {
    auto [r, n] = decodeRune(name, i);
    if (r <= 0) return false;
    i += n;
  }
  return true;
}

// The raw deflate stream of exactly csize bytes into exactly usize bytes.
Result<std::string> inflateRaw(std::string_view in, uint32_t usize) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return Error{"the inflater cannot start"};
  // One byte of room past the size the directory gives shows a longer entry.
  std::string out(size_t{usize} + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  std::string why;
  if (rc == Z_DATA_ERROR) why = std::string("deflated data damaged") + (z.msg ? std::string(": ") + z.msg : "");
  else if (rc == Z_MEM_ERROR) why = "out of memory";
  else if (rc != Z_STREAM_END && z.avail_out == 0) why = "entry larger than the central directory says";
  else if (rc != Z_STREAM_END) why = "deflated data cut short";
  else if (z.total_out != usize) why = "entry size differs from the central directory";
  else if (z.avail_in != 0) why = "bytes after the deflated data";
  inflateEnd(&z);
  if (!why.empty()) return rc == Z_MEM_ERROR ? Error{why} : bad(why);
  out.resize(usize);
  return out;
}

}  // namespace

struct ZipArchive::Impl {
  std::string_view bytes;
  std::vector<CentralEntry> entries;  // checked, in the order of their data
  size_t index = 0;                   // of the next entry
  const CentralEntry* current = nullptr;
};

ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::open(std::string_view bytes, size_t maxEntries) {
  std::vector<CentralEntry> entries;
  if (auto err = checkCentral(bytes, maxEntries, entries)) return *err;
  return ZipArchive(std::unique_ptr<Impl>(new Impl{bytes, std::move(entries)}));
}

Result<std::optional<ZipEntry>> ZipArchive::next() {
  Impl& z = *impl_;
  z.current = nullptr;
  if (z.index == z.entries.size()) return std::optional<ZipEntry>();
  const CentralEntry& e = z.entries[z.index++];
  // The local header is what another reader unpacks: it must describe the
  // entry the directory lists, or the entry checked is not the one read.
  std::string_view b = z.bytes;
  size_t at = e.local;
  uint32_t nameLen = le(b, at + 26, 2);
  if (b.substr(at + 30, nameLen) != e.name)
    return Error{format("entry name %q is stored as %q", {e.name, b.substr(at + 30, nameLen)}),
                 ErrKind::badPackage};
  uint32_t flags = le(b, at + 6, 2);
  if (le(b, at + 8, 2) != e.method || (flags & kSizesAfterData) != (e.flags & kSizesAfterData))
    return bad(format("entry %q: local header disagrees with the central directory", {e.name}));
  if (!(e.flags & kSizesAfterData) &&
      (le(b, at + 14, 4) != e.crc || le(b, at + 18, 4) != e.csize || le(b, at + 22, 4) != e.usize))
    return bad(format("entry %q: local header disagrees with the central directory", {e.name}));
  if (!validName(e.name)) return bad(format("entry name %q is not UTF-8", {e.name}));

  ZipEntry out;
  out.name = e.name;
  unsigned system = e.madeBy >> 8;
  uint32_t type = system == kUnix ? (e.attrs >> 16) & kTypeMask : 0;
  out.dir = type == kTypeDir || (system == kDos && (e.attrs & kDosDir)) || e.name.ends_with('/');
  out.link = !out.dir && type == kTypeLink;
  z.current = &e;
  return std::optional<ZipEntry>(std::move(out));
}

Result<std::string> ZipArchive::read(size_t limit) {
  Impl& z = *impl_;
  if (!z.current) return Error{"no entry to read"};
  const CentralEntry& e = *z.current;
  if (e.flags & (kEncrypted | kStrongEncryption)) return bad("encrypted entries are not read");
  if (e.usize > limit)
    return Error{format("more than %d bytes", {static_cast<long long>(limit)}), ErrKind::tooLarge};
  std::string_view data = z.bytes.substr(e.data, e.csize);
  Result<std::string> content = std::string();
  if (e.method == kStored) {
    if (e.csize != e.usize) return bad("stored entry whose sizes differ");
    content = std::string(data);
  } else if (e.method == kDeflated) {
    content = inflateRaw(data, e.usize);
    if (!content) return content.error();
  } else {
    return bad(format("compression method %d is not read", {static_cast<long long>(e.method)}));
  }
  if (crc32_z(0, reinterpret_cast<const Bytef*>(content->data()), content->size()) != e.crc)
    return bad("CRC-32 differs from the central directory");
  return content;
}

}  // namespace tolvi
