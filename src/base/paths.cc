#include "base/paths.h"

#include <algorithm>
#include <vector>

namespace tolvi {
namespace {

std::vector<std::string_view> parts(std::string_view p) {
  std::vector<std::string_view> out;
  while (!p.empty()) {
    size_t slash = p.find('/');
    std::string_view part = p.substr(0, slash);
    if (!part.empty()) out.push_back(part);
    if (slash == std::string_view::npos) break;
    p.remove_prefix(slash + 1);
  }
  return out;
}

}  // namespace

std::string normalPath(std::string_view path) {
  bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!rooted) parts.push_back(part);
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

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return normalPath(b);
  if (b.empty()) return normalPath(a);
  std::string both(a);
  both += '/';
  both += b;
  return normalPath(both);
}

std::string dirName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  while (slash > 0 && path[slash - 1] == '/') slash--;
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  if (path == "/") return "/";
  size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> relPath(std::string_view base, std::string_view target) {
  std::string b = normalPath(base), t = normalPath(target);
  if ((b[0] == '/') != (t[0] == '/')) return std::nullopt;
  if (b == t) return ".";
  if (b == ".") b.clear();
  auto bp = parts(b), tp = parts(t);
  size_t common = 0;
  while (common < bp.size() && common < tp.size() && bp[common] == tp[common]) common++;
  std::string out;
  for (size_t i = common; i < bp.size(); i++) {
    if (bp[i] == "..") return std::nullopt;
    out += out.empty() ? ".." : "/..";
  }
  for (size_t i = common; i < tp.size(); i++) {
    if (!out.empty()) out += '/';
    out += tp[i];
  }
  return out;
}

std::string tildePath(const std::string& path, const Machine& m) {
  std::string shown = path;
  for (const auto& root : m.shownRoots) {
    auto rel = relPath(root.dir, path);
    if (!rel || *rel == ".." || rel->starts_with("../")) continue;
    shown = *rel == "." ? root.name : root.name + "/" + *rel;
    break;
  }
  return nativePath(std::move(shown), m);
}

std::string nativePath(std::string path, const Machine& m) {
  if (m.shownSep != '/') std::replace(path.begin(), path.end(), '/', m.shownSep);
  return path;
}

}  // namespace tolvi
