#include "components/extensions.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files.h"
#include "base/paths.h"
#include "components/zip_reader.h"
#include "lang/format.h"
#include "sys_darwin/trash.h"
#include "sys_darwin/user.h"

namespace tolvi {
namespace {

// No entry of a package is read past this; a longer one is cut here.
constexpr size_t kMaxEntry = size_t{32} << 20;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void removeAll(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

Status renameDir(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
  return Error{"rename " + from + " " + to + ": " + std::strerror(errno)};
}

// A cleaned name that would land outside the folder it is unpacked into, or
// that another system reads as a drive or a folder separator.
bool escapes(const std::string& name) {
  return name == ".." || name.starts_with("../") || name.starts_with("/") ||
         name.find_first_of("\\:") != std::string::npos;
}

// The fields of a manifest.json, or nullopt when it is not JSON or a field
// has the wrong type. Missing fields stay empty.
std::optional<ExtManifest> decodeManifest(const std::string& text) {
  try {
    auto j = nlohmann::json::parse(text);
    ExtManifest m;
    if (j.is_null()) return m;
    if (!j.is_object()) return std::nullopt;
    auto field = [&](const char* key) -> const nlohmann::json* {
      auto it = j.find(key);
      return it == j.end() || it->is_null() ? nullptr : &*it;
    };
    if (auto* v = field("name")) {
      if (!v->is_string()) return std::nullopt;
      m.name = v->get<std::string>();
    }
    if (auto* v = field("version")) {
      if (!v->is_string()) return std::nullopt;
      m.version = v->get<std::string>();
    }
    if (auto* v = field("manifest_version")) {
      if (v->is_number_unsigned() && v->get<unsigned long long>() > LLONG_MAX) return std::nullopt;
      if (!v->is_number_integer()) return std::nullopt;
      m.manifestVersion = v->get<long long>();
    }
    return m;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// One unpacked file: missing parents 0755, the file 0644 whatever the umask.
Status writeEntry(const std::string& path, std::string_view data) {
  size_t slash = path.find_last_of('/');
  if (auto err = makeDirs(path.substr(0, slash), 0755)) return err;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Error{"open " + path + ": " + std::strerror(errno)};
  fchmod(fd, 0644);
  return writeAndClose(fd, data, path);
}

}  // namespace

std::function<Status(const std::string& from, const std::string& to)> extRename = renameDir;

const ExtKind* findExtKind(std::string_view kind) {
  for (const auto& k : extKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

std::string extBase() { return home() + "/Library/Application Support/TolviUz"; }

std::string extDir(std::string_view kind) {
  const ExtKind* k = findExtKind(kind);
  return k ? extBase() + "/" + std::string(k->dir) : extBase();
}

ExtState extInstalled(std::string_view kind) {
  auto text = readFile(extDir(kind) + "/manifest.json");
  if (!text) return {};
  ExtState st{"", true};
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_object()) {
    auto v = j.find("version");
    if (v != j.end() && v->is_string()) st.version = v->get<std::string>();
  }
  return st;
}

Result<std::string> installExt(const Setup& s, std::string_view kind) {
  const ExtKind* k = findExtKind(kind);
  if (!k) return Error{format("unknown extension kind %q", {kind})};
  std::string pkg = std::string(extName) + std::string(k->zip);
  auto bytes = s.get("install/" + pkg);
  if (!bytes) return bytes.error();
  auto zip = ZipArchive::open(*bytes);
  if (!zip) return Error{format("%s: %v", {pkg, zip.error()})};

  std::string dir = extDir(kind), stage = dir + ".new", old = dir + ".old";
  removeAll(stage);  // left by an interrupted run
  if (auto err = makeDirs(stage, 0755)) return *err;
  auto fail = [&](Error e) -> Result<std::string> {
    removeAll(stage);
    return e;
  };

  std::optional<std::string> version;
  for (uint64_t i = 0, n = zip->size(); i < n; i++) {
    auto entry = zip->entry(i);
    if (!entry) return fail(Error{format("%s: %v", {pkg, entry.error()})});
    std::string name = cleanPath(entry->name);
    if (escapes(name)) return fail(Error{format("%s: %q", {pkg, entry->name})});
    if (entry->dir) continue;
    auto data = zip->read(i, kMaxEntry);
    if (!data) return fail(Error{format("%s: %s: %v", {pkg, entry->name, data.error()})});
    if (name == "manifest.json") {
      auto m = decodeManifest(*data);
      if (!m || m->manifestVersion < 2 || m->version.empty())
        return fail(Error{format("%s: manifest.json", {pkg})});
      version = m->version;
    }
    if (auto err = writeEntry(stage + "/" + name, *data)) return fail(*err);
  }
  if (!version) return fail(Error{format("%s: manifest.json", {pkg})});

  // The kind folder is swapped as a whole: it holds the old package or the
  // new one, never a mixture.
  bool movedAside = false;
  if (exists(dir)) {
    removeAll(old);
    if (auto err = extRename(dir, old)) return fail(*err);
    movedAside = true;
  }
  if (auto err = extRename(stage, dir)) {
    // Keep the working extension the user had rather than nothing.
    if (movedAside) (void)extRename(old, dir);
    return fail(*err);
  }
  // Also a previous copy that an earlier failed swap could not put back.
  removeAll(old);
  return *version;
}

ExtRemoval removeExt(std::string_view kind) {
  std::string dir = extDir(kind);
  if (!exists(dir)) return {};
  return {true, trashDir(dir)};
}

Status trashDir(const std::string& path) {
  return trashOrDelete(path, "TolviUz-" + baseName(path));
}

}  // namespace tolvi
