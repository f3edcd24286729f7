// PLACEHOLDER, replaced by the real restore: it only names the top-level
// entries of the backup folder and moves nothing, so that the window and the
// menu can be built and tried against the interface.
#include "clean/restore.h"

#include <dirent.h>

#include <algorithm>

#include "lang/messages.h"
#include "sys_darwin/places.h"
#include "sys_darwin/trash.h"
#include "sys_darwin/word.h"

namespace tolvi {

std::string newestBackup() {
  std::string trash = trashDir();
  std::string best;
  if (DIR* d = opendir(trash.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.starts_with(kBackupPrefix) && name > best) best = name;
    }
    closedir(d);
  }
  return best.empty() ? "" : trash + "/" + best;
}

int restoreBackup(Setup& s, const std::string& path, bool dryRun, const WaitFn& wait) {
  std::string dir = path.empty() ? newestBackup() : path;
  std::string trash = trashDir() + "/";
  if (dir.empty() || !dir.starts_with(trash) ||
      !dir.substr(trash.size()).starts_with(kBackupPrefix) ||
      dir.find('/', trash.size()) != std::string::npos)
    return 3;
  if (!dryRun && checkWordRunning() && !(wait && wait())) {
    s.out->write(T("cleanCancel") + "\n");
    return 1;
  }
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  } else {
    return 3;
  }
  std::sort(names.begin(), names.end());
  for (const auto& n : names) s.out->write("  - ~/" + n + "\n");
  return 0;
}

}  // namespace tolvi
