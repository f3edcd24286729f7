#include "components/zip_reader.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "base/dynlib.h"
#include "components/zip_central.h"
#include "lang/format.h"
#include "sys_darwin/libs.h"

namespace tolvi {
namespace {

// The few libarchive calls used, declared here so that no header of it is
// needed to build; their C signatures are stable since libarchive 3.0.
struct archive;
struct archive_entry;
constexpr int kArchiveOK = 0, kArchiveEOF = 1, kArchiveWarn = -20;

struct La {
  archive* (*read_new)();
  int (*support_zip_seekable)(archive*);
  int (*set_format_option)(archive*, const char*, const char*, const char*);
  int (*open_memory)(archive*, const void*, size_t);
  int (*next_header)(archive*, archive_entry**);
  ssize_t (*read_data)(archive*, void*, size_t);
  const char* (*error_string)(archive*);
  int (*read_free)(archive*);
  const char* (*entry_pathname)(archive_entry*);
  mode_t (*entry_filetype)(archive_entry*);
  const char* (*entry_symlink)(archive_entry*);
};

const La* loadLa() {
  static const La* la = []() -> const La* {
    DynLib lib(libarchiveNames());
    auto* l = new La;
    lib.get(l->read_new, "archive_read_new");
    lib.get(l->support_zip_seekable, "archive_read_support_format_zip_seekable");
    lib.get(l->set_format_option, "archive_read_set_format_option");
    lib.get(l->open_memory, "archive_read_open_memory");
    lib.get(l->next_header, "archive_read_next_header");
    lib.get(l->read_data, "archive_read_data");
    lib.get(l->error_string, "archive_error_string");
    lib.get(l->read_free, "archive_read_free");
    lib.get(l->entry_pathname, "archive_entry_pathname");
    lib.get(l->entry_filetype, "archive_entry_filetype");
    lib.get(l->entry_symlink, "archive_entry_symlink");
    if (!lib.ok()) {
      delete l;
      return nullptr;
    }
    return l;
  }();
  return la;
}

}  // namespace

struct ZipArchive::Impl {
  const La* lib;
  archive* a;
  std::vector<std::string> names;  // as the central directory holds them
  size_t index = 0;                // of the next entry
  archive_entry* entry = nullptr;
  bool link = false;
  ~Impl() { lib->read_free(a); }
};

ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::open(std::string_view bytes, size_t maxEntries) {
  std::vector<CentralEntry> entries;
  if (auto err = checkCentral(bytes, maxEntries, entries)) return *err;
  std::vector<std::string> central;
  for (auto& e : entries) central.push_back(std::move(e.name));
  const La* lib = loadLa();
  if (!lib) return Error{"the ZIP library (libarchive) cannot be loaded"};
  Utf8Scope names;
  archive* a = lib->read_new();
  if (!a) return Error{"the ZIP library cannot start"};
  auto impl = std::unique_ptr<Impl>(new Impl{lib, a, std::move(central)});
  // Only the reader that follows the central directory checked above; on a
  // Mac no entry is taken as the metadata of another.
  if (lib->support_zip_seekable(a) != kArchiveOK) return Error{lib->error_string(a)};
  (void)lib->set_format_option(a, "zip", "mac-ext", nullptr);
  if (lib->open_memory(a, bytes.data(), bytes.size()) != kArchiveOK) {
    const char* text = lib->error_string(a);
    return Error{text ? text : "not a valid zip file", ErrKind::badPackage};
  }
  return ZipArchive(std::move(impl));
}

Result<std::optional<ZipEntry>> ZipArchive::next() {
  Impl& z = *impl_;
  Utf8Scope names;
  int rc = z.lib->next_header(z.a, &z.entry);
  if (rc == kArchiveEOF) {
    if (z.index != z.names.size())
      return Error{"fewer entries than the central directory lists", ErrKind::badPackage};
    return std::optional<ZipEntry>();
  }
  const char* name = rc == kArchiveOK || rc == kArchiveWarn ? z.lib->entry_pathname(z.entry) : nullptr;
  if (!name) {
    const char* text = z.lib->error_string(z.a);
    return Error{text ? text : "an entry cannot be read", ErrKind::badPackage};
  }
  // The name as stored, which libarchive may have changed (backslashes into
  // slashes, or a name from an extra field); an entry that disagrees with
  // the directory checked above is not the one checked.
  if (z.index >= z.names.size())
    return Error{"more entries than the central directory lists", ErrKind::badPackage};
  std::string stored = z.names[z.index++], slashed = stored;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  mode_t type = z.lib->entry_filetype(z.entry);
  std::string got = name;
  if (S_ISDIR(type) && got.ends_with('/') && !slashed.ends_with('/')) got.pop_back();  // added to folders
  if (got != stored && got != slashed)
    return Error{format("entry name %q is read as %q", {stored, name}), ErrKind::badPackage};
  ZipEntry e;
  e.name = stored;
  e.dir = S_ISDIR(type) || (!e.name.empty() && e.name.back() == '/');
  e.link = z.link = S_ISLNK(type);
  return std::optional<ZipEntry>(std::move(e));
}

Result<std::string> ZipArchive::read(size_t limit) {
  Impl& z = *impl_;
  auto tooLarge = [&] {
    return Error{format("more than %d bytes", {static_cast<long long>(limit)}), ErrKind::tooLarge};
  };
  std::string data;
  if (z.link) {
    // libarchive hands a link's content over as its target text.
    const char* target = z.lib->entry_symlink(z.entry);
    data = target ? target : "";
    if (data.size() > limit) return tooLarge();
    return data;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = z.lib->read_data(z.a, buf, sizeof buf);
    if (n < 0) {
      const char* text = z.lib->error_string(z.a);
      return Error{text ? text : "read error", ErrKind::badPackage};
    }
    if (n == 0) return data;
    if (data.size() + static_cast<size_t>(n) > limit) return tooLarge();
    data.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace tolvi
