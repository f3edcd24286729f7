// Reading ZIP archives held in memory, one entry at a time. On a Mac through
// libarchive (which macOS carries), loaded on first use so that commands that
// never unpack anything do not pay for it; on Windows through zlib's inflate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolvi {

struct ZipEntry {
  std::string name;   // as stored in the archive; UTF-8 names unchanged
  bool dir = false;   // marked as a folder: a trailing "/" or folder attributes
  bool link = false;  // a symbolic link: its content is the link's text
};

class ZipArchive {
 public:
  // Opens bytes as an archive; the bytes are not copied and must outlive the
  // archive. Before anything is read the central directory is checked: one
  // plain (not ZIP64, single-disk) directory of at most maxEntries entries
  // whose data lie inside the archive and never overlap.
  static Result<ZipArchive> open(std::string_view bytes, size_t maxEntries);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  // The next entry (in the order of the entries' data), or nullopt after the last.
  Result<std::optional<ZipEntry>> next();
  // The content of the entry that next returned last, checked against the
  // sizes and CRC-32 the directory gives; an error, not a cut, when it holds
  // more than limit bytes. A link's content is the link's text.
  Result<std::string> read(size_t limit);

 private:
  struct Impl;
  explicit ZipArchive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvi
