#include "sys/fonts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/files.h"

namespace tolvi {
namespace {

// The listing's own word where the file system gives one, else a look.
bool isLink(int dirFd, const struct dirent& e) {
  if (e.d_type != DT_UNKNOWN) return e.d_type == DT_LNK;
  struct stat st;
  return fstatat(dirFd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

std::array<std::string, 2> fontDirs(const Machine& m) { return {m.home + "/Library/Fonts", m.systemFonts}; }

bool fontPresent(const Machine& m, std::string_view file, std::string* link) {
  std::string want = fontKey(file);
  auto dirs = fontDirs(m);
  for (size_t i = 0; i < dirs.size(); i++) {
    // The user's folder lies below home, where no link is followed; the
    // machine's is only read.
    bool own = i == 0;
    UniqueFd fd;
    if (own) {
      auto opened = openDirNoLinks(dirs[i], m.home);
      if (!opened) {
        if (link && link->empty()) *link = opened.error().link;
        continue;
      }
      fd = std::move(*opened);
    } else {
      fd = UniqueFd(open(dirs[i].c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    }
    DIR* d = fd.get() < 0 ? nullptr : fdopendir(fd.get());
    if (!d) continue;
    fd.release();
    bool found = false;
    // A read error ends the listing; what was read until then still counts.
    while (struct dirent* e = readdir(d)) {
      if (fontKey(e->d_name) != want) continue;
      if (own && isLink(dirfd(d), *e)) {
        if (link && link->empty()) *link = dirs[i] + "/" + e->d_name;
        continue;
      }
      found = true;
      break;
    }
    closedir(d);
    if (found) return true;
  }
  return false;
}

Status installFont(const Machine& m, std::string_view file, std::string_view data) {
  return writeFileSafe(fontDirs(m)[0] + "/" + std::string(file), data, 0644, m.home);
}

}  // namespace tolvi
