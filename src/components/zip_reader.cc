#include "components/zip_reader.h"

#include "base/dynlib.h"

#include <algorithm>
#include <sys/stat.h>
#include <zip.h>  // types and constants only: the functions come from dlsym

namespace tolvi {
namespace {

struct Zip {
  zip_source_t* (*source_buffer_create)(const void*, zip_uint64_t, int, zip_error_t*);
  void (*source_free)(zip_source_t*);
  zip_t* (*open_from_source)(zip_source_t*, int, zip_error_t*);
  void (*discard)(zip_t*);
  void (*error_init)(zip_error_t*);
  void (*error_fini)(zip_error_t*);
  const char* (*error_strerror)(zip_error_t*);
  const char* (*strerror)(zip_t*);
  zip_int64_t (*get_num_entries)(zip_t*, zip_flags_t);
  int (*stat_index)(zip_t*, zip_uint64_t, zip_flags_t, zip_stat_t*);
  int (*file_get_external_attributes)(zip_t*, zip_uint64_t, zip_flags_t, zip_uint8_t*,
                                      zip_uint32_t*);
  zip_file_t* (*fopen_index)(zip_t*, zip_uint64_t, zip_flags_t);
  zip_int64_t (*fread)(zip_file_t*, void*, zip_uint64_t);
  const char* (*file_strerror)(zip_file_t*);
  int (*fclose)(zip_file_t*);
};

const Zip* loadZip() {
  static const Zip* zip = []() -> const Zip* {
#ifdef __APPLE__
    auto names = {"libzip.5.dylib", "/opt/homebrew/lib/libzip.5.dylib",
                  "/usr/local/lib/libzip.5.dylib"};
#else
    auto names = {"libzip.so.4", "libzip.so.5"};
#endif
    DynLib lib(names);
    auto* z = new Zip;
    lib.get(z->source_buffer_create, "zip_source_buffer_create");
    lib.get(z->source_free, "zip_source_free");
    lib.get(z->open_from_source, "zip_open_from_source");
    lib.get(z->discard, "zip_discard");
    lib.get(z->error_init, "zip_error_init");
    lib.get(z->error_fini, "zip_error_fini");
    lib.get(z->error_strerror, "zip_error_strerror");
    lib.get(z->strerror, "zip_strerror");
    lib.get(z->get_num_entries, "zip_get_num_entries");
    lib.get(z->stat_index, "zip_stat_index");
    lib.get(z->file_get_external_attributes, "zip_file_get_external_attributes");
    lib.get(z->fopen_index, "zip_fopen_index");
    lib.get(z->fread, "zip_fread");
    lib.get(z->file_strerror, "zip_file_strerror");
    lib.get(z->fclose, "zip_fclose");
    if (!lib.ok()) {
      delete z;
      return nullptr;
    }
    return z;
  }();
  return zip;
}

// The folder bit of the entry's external attributes, read the way the
// system that made the archive wrote them.
bool dirAttributes(zip_uint8_t opsys, zip_uint32_t attr) {
  switch (opsys) {
    case ZIP_OPSYS_UNIX:
    case ZIP_OPSYS_OS_X:
      return S_ISDIR(static_cast<mode_t>(attr >> 16));
    case ZIP_OPSYS_DOS:
    case ZIP_OPSYS_WINDOWS_NTFS:
    case ZIP_OPSYS_VFAT:
      return (attr & 0x10) != 0;
    default:
      return false;
  }
}

}  // namespace

struct ZipArchive::Impl {
  const Zip* lib;
  zip_t* za;
  ~Impl() { lib->discard(za); }
};

ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::open(std::string_view bytes) {
  const Zip* lib = loadZip();
  if (!lib) return Error{"the ZIP library (libzip) cannot be loaded"};
  zip_error_t err;
  lib->error_init(&err);
  zip_source_t* src = lib->source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* za = nullptr;
  if (src) {
    za = lib->open_from_source(src, ZIP_RDONLY, &err);
    if (!za) lib->source_free(src);  // the archive owns the source only once opened
  }
  if (!za) {
    std::string text = lib->error_strerror(&err);
    lib->error_fini(&err);
    return Error{text};
  }
  lib->error_fini(&err);
  return ZipArchive(std::unique_ptr<Impl>(new Impl{lib, za}));
}

uint64_t ZipArchive::size() const {
  zip_int64_t n = impl_->lib->get_num_entries(impl_->za, 0);
  return n < 0 ? 0 : static_cast<uint64_t>(n);
}

Result<ZipEntry> ZipArchive::entry(uint64_t i) const {
  const Zip* lib = impl_->lib;
  zip_stat_t st;
  if (lib->stat_index(impl_->za, i, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
    return Error{lib->strerror(impl_->za)};
  ZipEntry e;
  e.name = st.name;
  e.dir = !e.name.empty() && e.name.back() == '/';
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (!e.dir && lib->file_get_external_attributes(impl_->za, i, 0, &opsys, &attr) == 0)
    e.dir = dirAttributes(opsys, attr);
  return e;
}

Result<std::string> ZipArchive::read(uint64_t i, size_t limit) const {
  const Zip* lib = impl_->lib;
  zip_stat_t st;
  std::string data;
  if (lib->stat_index(impl_->za, i, ZIP_FL_ENC_RAW, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
    data.reserve(static_cast<size_t>(std::min<zip_uint64_t>(st.size, limit)));
  zip_file_t* f = lib->fopen_index(impl_->za, i, 0);
  if (!f) return Error{lib->strerror(impl_->za)};
  char buf[65536];
  while (data.size() < limit) {
    zip_int64_t n = lib->fread(f, buf, std::min(sizeof buf, limit - data.size()));
    if (n < 0) {
      std::string text = lib->file_strerror(f);
      lib->fclose(f);
      return Error{text};
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  lib->fclose(f);
  return data;
}

}  // namespace tolvi
