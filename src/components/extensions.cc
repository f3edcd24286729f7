#include "components/extensions.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "base/crash_point.h"
#include "base/files.h"
#include "base/ascii.h"
#include "base/paths.h"
#include "components/package_limits.h"
#include "components/zip_reader.h"
#include "lang/format.h"
#include "sys_darwin/trash.h"
#include "sys_darwin/user.h"

namespace tolvi {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Anything at all at path, a link (dangling or not) as itself.
bool present(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void removeAll(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;  // nothing to change
  crashPoint();
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

Status renameDir(const std::string& from, const std::string& to) {
  crashPoint();
  if (std::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
  return sysError("rename", from + " " + to, errno);
}

// A cleaned name that would land outside the folder it is unpacked into, or
// that another system reads as a drive or a folder separator.
bool escapes(const std::string& name) {
  return name == ".." || name.starts_with("../") || name.starts_with("/") ||
         name.find_first_of("\\:") != std::string::npos;
}

// Arrays and objects nested deeper than limit, strings skipped: the JSON
// reader would hold a value for every level before it finds the fault.
bool nestedTooDeep(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (inString) {
      if (c == '\\') i++;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      depth--;
    }
  }
  return false;
}

// The fields of a manifest.json, or nullopt when it is not JSON or a field
// has the wrong type. Missing fields stay empty.
std::optional<ExtManifest> decodeManifest(const std::string& text) {
  if (nestedTooDeep(text, pkglimits::kMaxJsonDepth)) return std::nullopt;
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

// Why a name is too long or too deep to unpack, or empty when it is not.
std::string nameTooBig(const std::string& stored, const std::string& cleaned) {
  if (stored.size() > pkglimits::kMaxNameBytes) return "name too long";
  size_t depth = 1, part = 0;
  for (char c : cleaned) {
    if (c == '/') {
      depth++;
      part = 0;
    } else if (++part > pkglimits::kMaxNamePart) {
      return "name part too long";
    }
  }
  if (depth > pkglimits::kMaxDepth) return "name too deep";
  return "";
}

// Cleaned names that one file system may take for the same file: equal up to
// case, or up to Unicode normalisation (a Mac's file system ignores both).
// ASCII names compare exactly after lower-casing. Without Unicode's tables a
// name with other characters is compared by what neither case folding nor
// normalisation ever changes, its digits and . / _ -: a match with any
// other name counts as a clash, which may refuse an innocent name but never
// misses a real clash.
class NameClashes {
 public:
  // False when name clashes with one added before.
  bool add(const std::string& name) {
    bool ascii = true;
    std::string lower, skeleton;
    for (char c : name) {
      auto u = static_cast<unsigned char>(c);
      if (u >= 0x80) ascii = false;
      lower += lowerAscii(c);
      if ((c >= '0' && c <= '9') || c == '.' || c == '/' || c == '_' || c == '-') skeleton += c;
    }
    bool clash = ascii ? (lowered_.count(lower) || otherSkeletons_.count(skeleton))
                       : skeletons_.count(skeleton) > 0;
    if (ascii) lowered_.insert(lower);
    else otherSkeletons_.insert(skeleton);
    skeletons_.insert(skeleton);
    return !clash;
  }

 private:
  std::set<std::string> lowered_;         // ASCII names, lower case
  std::set<std::string> skeletons_;       // every name's skeleton
  std::set<std::string> otherSkeletons_;  // skeletons of the non-ASCII names
};

}  // namespace

std::function<Status(const std::string& from, const std::string& to)> extRename = renameDir;
std::function<SwapResult(const std::string& a, const std::string& b)> extExchange = exchangePaths;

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
  auto text = readFileBounded(extDir(kind) + "/manifest.json", pkglimits::kMaxManifest);
  if (!text) return {};
  ExtState st{"", true};
  auto j = nestedTooDeep(*text, pkglimits::kMaxJsonDepth) ? nlohmann::json()
                                                          : nlohmann::json::parse(*text, nullptr, false);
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
  auto zip = ZipArchive::open(*bytes, pkglimits::kMaxEntries);
  if (!zip) return Error{format("%s: %v", {pkg, zip.error()})};

  std::string dir = extDir(kind), stage = dir + ".new", old = dir + ".old";
  // Checked before anything is removed or made: the folders may be links
  // that lead out of the home folder.
  if (auto err = checkWithin(stage, home())) return *err;
  removeAll(stage);  // left by an interrupted run
  if (auto err = makeDirs(stage, 0755)) return *err;
  auto fail = [&](Error e) -> Result<std::string> {
    removeAll(stage);
    return e;
  };
  if (auto err = checkWithin(stage, home())) return fail(*err);

  std::optional<std::string> version;
  NameClashes clashes;
  size_t total = 0;  // content unpacked so far
  for (;;) {
    auto next = zip->next();
    if (!next) return fail(Error{format("%s: %v", {pkg, next.error()})});
    if (!*next) break;
    const ZipEntry& entry = **next;
    std::string name = cleanPath(entry.name);
    if (escapes(name)) return fail(Error{format("%s: %q", {pkg, entry.name})});
    std::string tooBig = nameTooBig(entry.name, name);
    if (!tooBig.empty()) return fail(Error{format("%s: %q: %s", {pkg, entry.name, tooBig})});
    if (entry.dir) continue;
    if (!clashes.add(name))
      return fail(Error{format("%s: %q: %s", {pkg, entry.name, "name clashes with another entry"})});
    bool isManifest = name == "manifest.json";
    size_t limit = std::min(pkglimits::kMaxEntry, pkglimits::kMaxTotal - total);
    if (isManifest) limit = std::min(limit, pkglimits::kMaxManifest);
    auto data = zip->read(limit);
    if (!data && isManifest) return fail(Error{format("%s: manifest.json", {pkg})});
    if (!data) return fail(Error{format("%s: %s: %v", {pkg, entry.name, data.error()})});
    total += data->size();
    if (isManifest) {
      auto m = decodeManifest(*data);
      if (!m || m->manifestVersion < 2 || m->version.empty())
        return fail(Error{format("%s: manifest.json", {pkg})});
      version = m->version;
    }
    if (auto err = writeFileSafe(stage + "/" + name, *data, 0644)) return fail(*err);
  }
  if (!version) return fail(Error{format("%s: manifest.json", {pkg})});

  // The kind folder is swapped as a whole: it holds the old package or the
  // new one, never a mixture, and is never missing, even if the run is killed.
  // A link in its place is swapped out the same way and removed as a link:
  // where it leads is none of ours.
  bool movedAside = false;
  if (present(dir)) {
    SwapResult swapped = extExchange(stage, dir);
    if (!swapped.err) {
      removeAll(stage);  // the old package (or the link) now
      removeAll(old);    // one an earlier failed swap could not put back
      syncDir(extBase());
      return *version;
    }
    if (!swapped.unsupported) return fail(*swapped.err);
    // A file system that cannot swap: two renames, with a moment between.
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
  syncDir(extBase());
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
