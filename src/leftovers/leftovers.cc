#include "leftovers/leftovers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "base/ascii.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/site.h"
#include "sys/places.h"
#include "sys/word.h"

namespace tolvi {
namespace {

constexpr unsigned long long kOriginMax = 8192;
constexpr unsigned long long kRecordMax = 16 << 20;
constexpr unsigned long long kWefMax = 1 << 20;
// Files are searched piece by piece so that a large record never sits in memory whole.
constexpr size_t kChunk = 64 << 10;

// Each byte of an ASCII text followed by a zero byte.
std::string utf16le(std::string_view s) {
  std::string out;
  for (char c : s) {
    out += c;
    out += '\0';
  }
  return out;
}

struct Patterns {
  std::string id = lowerAscii(kAddinId);
  std::string host = siteHost();
  std::string origin = std::string("\x01", 1) + host + std::string("\0", 1);
  std::string url = "://" + host + "/";
  std::string https = "https_" + host + "_";
  std::string http = "http_" + host + "_";
  std::string id16 = utf16le(id);
  std::string host16 = utf16le(host);

  bool nameMatches(const std::string& lname) const {
    return lname.find(id) != std::string::npos || lname.starts_with(https) ||
           lname.starts_with(http);
  }
  // The web-extension test: the Id or host in any case, the UTF-16 Id as
  // written (small letters) or the UTF-16 host in any case.
  bool wefMatches(std::string_view raw, std::string& low) const {
    low.assign(raw);
    for (char& c : low) c = lowerAscii(c);
    return low.find(id) != std::string::npos || low.find(host) != std::string::npos ||
           raw.find(id16) != std::string_view::npos || low.find(host16) != std::string::npos;
  }
  size_t longest() const { return std::max({origin.size(), url.size(), id16.size(), host16.size()}); }
};

// Walks one root at a time without recursion and with two descriptors at
// most: the folder being read and, briefly, a child or its parent. It goes
// down by name, never through a link, and back up through "..", checked against the
// parent it came from, so depth is bounded by the file system alone.
class Walker {
 public:
  Walker(const Patterns& p, Found& found) : p_(p), found_(found), buf_(kChunk + p.longest()) {}

  void walk(const SearchRoot& root, const std::string& home) {
    root_ = &root;
    path_ = root.dir;
    // Every folder from home down to the root, the root too, must be a
    // folder of its own: a link would lead the search, and the moves after
    // it, out of the home folder.
    if (!home.empty())
      if (auto err = checkNoLinks(root.dir, home)) {
        found_.errors.push_back(*err);
        return;
      }
    auto info = entryInfo(root.dir);
    if (!info) {
      found_.errors.push_back(info.error());
      return;
    }
    if (info->kind != EntryKind::folder) return;
    auto opened = openDirBelow(dirName(root.dir), baseName(root.dir));
    if (!opened) {
      if (opened.error().errnum != ENOENT) found_.errors.push_back(sysError("open", root.dir, opened.error().errnum));
      return;
    }
    UniqueFd fd = std::move(*opened);
    std::vector<Level> stack;
    stack.push_back(Level{});
    if (!enter(fd.get(), stack.back())) return;
    while (!stack.empty()) {
      Level& top = stack.back();
      if (top.next < top.dirs.size()) {
        const std::string& name = top.dirs[top.next++];
        path_.resize(top.pathLen);
        path_ += '/';
        path_ += name;
        auto child = openDirAt(fd.get(), name);
        if (!child) {
          // Gone since the listing: nothing to find. Anything else (no
          // descriptors left, no permission, a link put in its place) is told.
          if (child.error().errnum != ENOENT) found_.errors.push_back(sysError("open", path_, child.error().errnum));
          continue;
        }
        Level next;
        if (!enter(child->get(), next)) continue;
        fd = std::move(*child);
        stack.push_back(std::move(next));
        continue;
      }
      stack.pop_back();
      if (stack.empty()) break;
      path_.resize(stack.back().pathLen);
      auto parent = openParentDir(fd.get(), path_);
      auto pst = parent ? openInfo(parent->get(), path_) : Result<EntryInfo>(parent.error());
      if (!pst || pst->device != stack.back().dev || pst->inode != stack.back().ino) {
        // The folder was moved while being searched: the rest of this root
        // cannot be reached safely from here.
        found_.errors.push_back(pst ? Error("open " + path_ + ": moved while being searched")
                                    : sysError("open", path_, pst.error().errnum));
        return;
      }
      fd = std::move(*parent);
    }
  }

 private:
  struct Level {
    std::vector<std::string> dirs;  // subfolders still to enter
    size_t next = 0;
    size_t pathLen = 0;  // path_'s length for this folder
    unsigned long long dev = 0, ino = 0;
  };

  // Reads the open folder fd at path_ (fd stays open and owned by the
  // caller): its files are judged now, its subfolders kept in level.
  bool enter(int fd, Level& level) {
    auto st = openInfo(fd, path_);
    if (!st) {
      found_.errors.push_back(sysError("open", path_, st.error().errnum));
      return false;
    }
    level.dev = st->device;
    level.ino = st->inode;
    level.pathLen = path_.size();
    auto entries = listDirAt(fd, path_);
    if (!entries) {
      found_.errors.push_back(entries.error());
      return false;
    }
    size_t base = path_.size();
    for (const auto& e : *entries) {
      path_.resize(base);
      path_ += '/';
      path_ += e.name;
      if (entry(fd, e.name, e.kind)) level.dirs.push_back(e.name);
    }
    path_.resize(base);
    return true;
  }

  // Judges one entry of the folder dfd, at path_; true for a subfolder to enter.
  bool entry(int dfd, const std::string& name, EntryKind type) {
    std::string lname = lowerAscii(name);
    if (p_.nameMatches(lname)) {
      found_.paths.push_back(path_);  // a folder's contents go with it
      return false;
    }
    if (type == EntryKind::folder) {
      for (const auto& s : root_->skip)
        if (lowerAscii(s) == lname) return false;
      return true;
    }
    if (type != EntryKind::file) return false;
    bool origin = lname == "origin";
    bool record = path_.find("/NetworkCache/") != std::string::npos &&
                  path_.find("/Records/") != std::string::npos;
    if (!origin && !record && !root_->wef) return false;  // judged by name alone
    auto fd = openFileAt(dfd, name, path_);
    if (!fd) return false;
    if (auto st = openInfo(fd->get(), path_)) content(fd->get(), st->size, origin, record);
    return false;
  }

  void content(int fd, unsigned long long size, bool origin, bool record) {
    if (origin && size < kOriginMax) {
      std::string dir = dirName(path_);
      // The searched folder itself is never a leftover.
      if (dir != root_->dir && scan(fd, size, [&](std::string_view w) {
            return w.find(p_.origin) != std::string_view::npos;
          }))
        found_.paths.push_back(dir);
      return;
    }
    if (record && size < kRecordMax) {
      if (scan(fd, size, [&](std::string_view w) { return w.find(p_.url) != std::string_view::npos; }))
        found_.paths.push_back(path_);
      return;
    }
    if (root_->wef && size < kWefMax) {
      if (scan(fd, size, [&](std::string_view w) { return p_.wefMatches(w, low_); }))
        found_.paths.push_back(path_);
    }
  }

  // Reads the file's size bytes in overlapping windows until hit says yes
  // (stopping at the size saves the read that would only see the end). A
  // read error counts as no match.
  template <class Hit>
  bool scan(int fd, unsigned long long size, Hit hit) {
    size_t keep = p_.longest() - 1, have = 0;
    for (unsigned long long left = size; left > 0;) {
      auto n = readFd(fd, buf_.data() + have, kChunk, path_);
      if (!n || *n == 0) return false;
      left -= std::min<unsigned long long>(left, *n);
      have += *n;
      if (hit(std::string_view(buf_.data(), have))) return true;
      if (have > keep) {
        std::memmove(buf_.data(), buf_.data() + have - keep, keep);
        have = keep;
      }
    }
    return false;
  }

  const Patterns& p_;
  Found& found_;
  const SearchRoot* root_ = nullptr;
  std::string path_;
  std::vector<char> buf_;
  std::string low_;
};

}  // namespace

std::string siteHost() {
  std::string_view site = kSite;
  site.remove_prefix(std::string_view("https://").size());
  return std::string(site);
}

std::vector<SearchRoot> traceRoots(const std::string& home) {
  std::vector<SearchRoot> roots;
  for (auto& r : repairRoots(home)) roots.push_back({std::move(r.dir), r.wef, std::move(r.skip)});
  return roots;
}

Found findLeftovers(const std::vector<SearchRoot>& roots, const std::string& home) {
  Patterns p;
  Found found;
  Walker w(p, found);
  for (const auto& root : roots) w.walk(root, home);
  found.paths = outermost(std::move(found.paths));
  return found;
}

std::vector<std::string> outermost(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  // A sibling that only continues a kept name ("a-b" after "a") may sort
  // between a folder and its contents, so every ancestor is looked up.
  std::vector<std::string> out;
  out.reserve(paths.size());  // kept views into out stay valid
  std::unordered_set<std::string_view> kept;
  for (auto& path : paths) {
    std::string_view p = path;
    bool inside = kept.count(p) > 0;
    for (size_t i = p.find('/', 1); !inside && i != std::string_view::npos; i = p.find('/', i + 1))
      inside = kept.count(p.substr(0, i)) > 0;
    if (inside) continue;
    out.push_back(std::move(path));
    kept.insert(out.back());
  }
  return out;
}

}  // namespace tolvi
