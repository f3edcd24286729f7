#include "sys/word.h"

#include <sys/stat.h>

#include "sys/proc.h"
#include "sys/tools.h"
#include "sys/trash.h"

namespace tolvi {

std::string wordContainer(const std::string& home) { return home + "/Library/Containers/com.microsoft.Word/Data"; }

std::string addinPath(const std::string& home) { return wordContainer(home) + "/Documents/wef/TolviUz.xml"; }

Status removeAddinFile(const Machine& m, const std::string& path) { return trashOrDelete(m, path, "TolviUz.xml"); }

bool wordInstalled(const Machine& m) {
  struct stat st;
  for (const std::string& dir : {m.applications, m.home + "/Applications"}) {
    if (!dir.empty() && stat((dir + "/Microsoft Word.app").c_str(), &st) == 0) return true;
  }
  return false;
}

bool processRunning(const std::string& name) {
  auto res = runTool(kPgrepTool, {"pgrep", "-x", name}, {.deadline = std::chrono::seconds(5)});
  return res && res->exitCode == 0;
}

}  // namespace tolvi
