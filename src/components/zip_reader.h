// Reading ZIP archives held in memory, one entry at a time. The ZIP library
// is loaded on first use, so that commands that never unpack anything do not
// pay for it (and for the crypto library behind it) at every start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolvi {

struct ZipEntry {
  std::string name;  // as stored in the archive, bytes unchanged
  bool dir = false;  // marked as a folder: a trailing "/" or folder attributes
};

class ZipArchive {
 public:
  // Opens bytes as an archive; the bytes are not copied and must outlive the
  // archive. The error text is the ZIP library's.
  static Result<ZipArchive> open(std::string_view bytes);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  // Entries in the order of the central directory.
  uint64_t size() const;
  Result<ZipEntry> entry(uint64_t i) const;
  // The entry's content, cut after limit bytes.
  Result<std::string> read(uint64_t i, size_t limit) const;

 private:
  struct Impl;
  explicit ZipArchive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvi
