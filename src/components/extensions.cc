#include "components/extensions.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files.h"
#include "components/zip_reader.h"
#include "lang/format.h"
#include "sys_darwin/proc.h"
#include "sys_darwin/tools.h"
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

// A slash-separated name cleaned lexically: repeated slashes collapse, "."
// parts go, ".." eats the part before it (and stays at the front of a
// relative name), a trailing slash goes. Nothing left is ".".
std::string cleanName(std::string_view name) {
  bool rooted = !name.empty() && name[0] == '/';
  std::vector<std::string_view> parts;
  while (!name.empty()) {
    size_t slash = name.find('/');
    std::string_view part = name.substr(0, slash);
    name = slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!rooted) parts.push_back(part);  // above the root is the root
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); i++) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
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

// The last element of path, trailing slashes ignored.
std::string lastElement(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && path.size() > 1) path = path.substr(slash + 1);
  return path.empty() ? "." : path;
}

}  // namespace

std::function<void(const std::vector<std::string>& args)> startOpener =
    [](const std::vector<std::string>& args) {
      std::vector<std::string> argv{"open"};
      argv.insert(argv.end(), args.begin(), args.end());
      (void)startTool(kOpenTool, argv);
    };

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
    std::string name = cleanName(entry->name);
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
  std::string name = format("%s-%s.%d", {"TolviUz", lastElement(path),
                                         static_cast<long long>(std::time(nullptr))});
  if (!makeTrash() && moveToTrash(path, name)) return std::nullopt;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return Error{"remove " + path + ": " + ec.message()};
  return std::nullopt;
}

const Browser* browserByID(std::string_view id) {
  for (const auto& b : browsers)
    if (b.id == id) return &b;
  return nullptr;
}

std::string browserApp(const Browser& b) {
  for (const std::string& dir : {std::string("/Applications"), home() + "/Applications"}) {
    std::string path = dir + "/" + std::string(b.app);
    if (exists(path)) return path;
  }
  return "";
}

bool browserFound(const Browser& b) { return !browserApp(b).empty(); }

void openExtPage(std::string_view id) {
  const Browser* b = browserByID(id);
  if (!b || b->page.empty()) return;
  std::string app = browserApp(*b);
  if (app.empty()) return;
  startOpener({"-a", app, std::string(b->page)});
}

void openURL(const std::string& url) { startOpener({url}); }

void revealPath(const std::string& path) { startOpener({"-R", path}); }

}  // namespace tolvi
