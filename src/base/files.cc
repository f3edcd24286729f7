// The parts of files.h that only build on the platform's own calls.
#include "base/files.h"

#include <cerrno>
#include <cstring>

#include "base/paths.h"

namespace tolvi {

ErrKind errnoKind(int err) {
  // Not a switch: ENOTEMPTY is EEXIST on some systems.
  if (err == ENOENT) return ErrKind::notFound;
  if (err == EEXIST || err == ENOTEMPTY) return ErrKind::exists;
  if (err == EACCES || err == EPERM) return ErrKind::refused;
  if (err == ELOOP) return ErrKind::refusedLink;
  if (err == ETIMEDOUT) return ErrKind::timedOut;
  if (err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS) return ErrKind::unsupported;
  return ErrKind::other;
}

Error sysError(const std::string& op, const std::string& path, int err) {
  Error e{op + " " + path + ": " + std::strerror(err), errnoKind(err)};
  e.errnum = err;
  return e;
}

namespace {

// path without its trailing slashes; "/" stays.
std::string trimSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The error checkNoLinks gives for a path that does not lie below root.
Error outsideError(const std::string& path, const std::string& root) {
  Error e{path + " lies outside " + root, ErrKind::outsideHome};
  e.errnum = EXDEV;
  return e;
}

}  // namespace

Error linkError(const std::string& path) {
  Error e = sysError("open", path, ELOOP);
  e.link = path;
  return e;
}

Status checkNoLinks(const std::string& pathIn, const std::string& rootIn) {
  std::string root = normalPath(rootIn), path = normalPath(pathIn);
  if (path == root) return std::nullopt;
  // "." (no home folder known) holds every relative path that stays below it.
  std::string base = root == "/" ? "/" : root == "." ? "" : root + "/";
  if (!path.starts_with(base) || (base.empty() && (path.starts_with("/") || path.starts_with("../"))) ||
      path == "..")
    return outsideError(path, root);
  for (size_t end = base.size() + 1; end <= path.size(); end++) {
    if (end < path.size() && path[end] != '/') continue;
    std::string part = path.substr(0, end);
    auto info = entryInfo(part);
    // Not there (or a file on the way): nothing to follow; the act itself fails.
    if (!info) return info.error().errnum == ENOTDIR ? Status() : Status(info.error());
    if (info->kind == EntryKind::none) return std::nullopt;
    if (info->kind == EntryKind::link) return linkError(part);
  }
  return std::nullopt;
}

Result<UniqueFd> openDirNoLinks(const std::string& dir, const std::string& root) {
  auto rel = relPath(root, dir);
  if (!rel || *rel == ".." || rel->starts_with("../")) return outsideError(normalPath(dir), normalPath(root));
  std::string stoppedAt;
  auto fd = openDirBelow(root, *rel, &stoppedAt);
  if (fd) return fd;
  // Where a part is a link the walk stops with ELOOP, or ENOTDIR on some systems.
  if (stoppedAt != trimSlashes(root)) {
    auto info = entryInfo(stoppedAt);
    if (info && info->kind == EntryKind::link) return linkError(stoppedAt);
  }
  return fd.error();
}

}  // namespace tolvi
