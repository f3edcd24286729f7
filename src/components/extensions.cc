#include "components/extensions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/crash_point.h"
#include "base/files.h"
#include "base/paths.h"
#include "components/package_check.h"
#include "components/package_limits.h"
#include "components/zip_reader.h"
#include "lang/format.h"
#include "sys/places.h"
#include "sys/trash.h"

namespace tolvi {
namespace {

// Anything at all at path, a link (dangling or not) as itself.
bool present(const std::string& path) {
  auto info = entryInfo(path);
  return info && info->kind != EntryKind::none;
}

void removeAll(const std::string& path) {
  if (!present(path)) return;  // nothing to change
  crashPoint();
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// A fault of the package: text says where; the kind is the cause's when it
// has one (an entry over its cap stays tooLarge), else badPackage.
Error pkgError(std::string text, ErrKind cause = ErrKind::other) {
  return Error{std::move(text), cause == ErrKind::other ? ErrKind::badPackage : cause};
}

}  // namespace

const ExtKind* findExtKind(std::string_view kind) {
  for (const auto& k : extKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

std::string extBase(const std::string& home) { return ourFolder(home); }

std::string extDir(const std::string& home, std::string_view kind) {
  const ExtKind* k = findExtKind(kind);
  return k ? extBase(home) + "/" + std::string(k->dir) : extBase(home);
}

ExtState extInstalled(const std::string& home, std::string_view kind) {
  // A manifest reached through a link is none of ours: not installed.
  auto text = readFileBelow(extDir(home, kind) + "/manifest.json", home, pkglimits::kMaxManifest);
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
  if (!zip) return pkgError(format("%s: %v", {pkg, zip.error()}), zip.error().kind);

  const Machine& m = s.machine;
  std::string dir = extDir(m.home, kind), stage = dir + ".new", old = dir + ".old";
  // No link on the way to any of the three, nor in their places: checked
  // right before each step that removes, makes or swaps them.
  auto noLinks = [&]() -> Status {
    for (const std::string* path : {&stage, &dir, &old})
      if (auto err = checkNoLinks(*path, m.home)) return err;
    return std::nullopt;
  };
  if (auto err = noLinks()) return *err;
  removeAll(stage);  // left by an interrupted run
  if (auto err = makeDirs(stage, 0755)) return *err;
  auto fail = [&](Error e) -> Result<std::string> {
    // Never removed through a link that has come in since.
    if (!checkNoLinks(stage, m.home)) removeAll(stage);
    return e;
  };
  if (auto err = noLinks()) return fail(*err);

  std::optional<std::string> version;
  NameClashes clashes;
  size_t total = 0;  // content unpacked so far
  for (;;) {
    auto next = zip->next();
    if (!next) return fail(pkgError(format("%s: %v", {pkg, next.error()}), next.error().kind));
    if (!*next) break;
    const ZipEntry& entry = **next;
    std::string name = normalPath(entry.name);
    if (escapes(name)) return fail(pkgError(format("%s: %q", {pkg, entry.name})));
    std::string tooBig = nameTooBig(entry.name, name);
    if (!tooBig.empty())
      return fail(pkgError(format("%s: %q: %s", {pkg, entry.name, tooBig}), ErrKind::tooLarge));
    if (entry.dir) continue;
    if (!clashes.add(name))
      return fail(pkgError(format("%s: %q: %s", {pkg, entry.name, "name clashes with another entry"})));
    bool isManifest = name == "manifest.json";
    size_t limit = std::min(pkglimits::kMaxEntry, pkglimits::kMaxTotal - total);
    if (isManifest) limit = std::min(limit, pkglimits::kMaxManifest);
    auto data = zip->read(limit);
    if (!data && isManifest) return fail(pkgError(format("%s: manifest.json", {pkg}), data.error().kind));
    if (!data) return fail(pkgError(format("%s: %s: %v", {pkg, entry.name, data.error()}), data.error().kind));
    total += data->size();
    if (isManifest) {
      auto m = decodeManifest(*data);
      if (!m || m->manifestVersion < 2 || m->version.empty())
        return fail(pkgError(format("%s: manifest.json", {pkg})));
      version = m->version;
    }
    if (auto err = writeFileSafe(stage + "/" + name, *data, 0644, stage)) return fail(*err);
  }
  if (!version) return fail(pkgError(format("%s: manifest.json", {pkg})));
  if (auto err = noLinks()) return fail(*err);

  // The kind folder is swapped as a whole: it holds the old package or the
  // new one, never a mixture, and is never missing, even if the run is killed.
  bool movedAside = false;
  if (present(dir)) {
    Status swapped = m.exchange(stage, dir);
    if (!swapped) {
      removeAll(stage);  // the old package (or the link) now
      removeAll(old);    // one an earlier failed swap could not put back
      syncDir(extBase(m.home));
      return *version;
    }
    if (swapped->kind != ErrKind::unsupported) return fail(*swapped);
    // A file system that cannot swap: two renames, with a moment between.
    removeAll(old);
    crashPoint();
    if (auto err = m.rename(dir, old)) return fail(*err);
    movedAside = true;
  }
  crashPoint();
  if (auto err = m.rename(stage, dir)) {
    // Keep the working extension the user had rather than nothing.
    if (movedAside) {
      crashPoint();
      (void)m.rename(old, dir);
    }
    return fail(*err);
  }
  // Also a previous copy that an earlier failed swap could not put back.
  removeAll(old);
  syncDir(extBase(m.home));
  return *version;
}

ExtRemoval removeExt(const Machine& m, std::string_view kind) {
  std::string dir = extDir(m.home, kind);
  // Whether anything lies behind a link is not looked at: it is not ours. A
  // folder that cannot be searched hides the kind folder from the look below.
  if (auto err = checkNoLinks(dir, m.home); err && err->kind == ErrKind::refusedLink) return {false, err};
  if (!present(dir)) return {};
  return {true, discardFolder(m, dir)};
}

Status discardFolder(const Machine& m, const std::string& path) {
  return trashOrDelete(m, path, "TolviUz-" + baseName(path));
}

}  // namespace tolvi
