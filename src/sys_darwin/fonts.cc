#include "sys_darwin/fonts.h"

#include <dirent.h>

#include "base/ascii.h"
#include "base/files.h"

namespace tolvi {

std::array<std::string, 2> fontDirs(const Machine& m) { return {m.home + "/Library/Fonts", m.systemFonts}; }

std::string fontKey(std::string_view name) {
  size_t dot = name.find_last_of('.');
  return lowerAscii(name.substr(0, dot));
}

bool fontPresent(const Machine& m, std::string_view file) {
  std::string want = fontKey(file);
  for (const std::string& dir : fontDirs(m)) {
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    bool found = false;
    // A read error ends the listing; what was read until then still counts.
    while (struct dirent* e = readdir(d)) {
      if (fontKey(e->d_name) == want) {
        found = true;
        break;
      }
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
