/*
 * Searches the machine's Applications folder, then the user's own, and returns the first path that
 * exists, or an empty string.
 */
#include "sys/apps.h"

#include <sys/stat.h>

#include "base/paths.h"

namespace tolvi {

std::string findApp(const Machine& m, std::string_view bundle, std::string_view) {
  struct stat st;
  for (const std::string& dir : {m.applications, m.home + "/Applications"}) {
    if (dir.empty()) continue;
    std::string path = joinPath(dir, bundle);
    if (stat(path.c_str(), &st) == 0) return path;
  }
  return "";
}

}  // namespace tolvi
