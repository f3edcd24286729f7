#include "sys_darwin/word.h"

#include <cstdlib>
#include <sys/stat.h>

#include "sys_darwin/proc.h"
#include "sys_darwin/tools.h"
#include "sys_darwin/trash.h"
#include "sys_darwin/user.h"

namespace tolvi {

std::function<bool()> checkWordRunning = wordRunning;

std::string wordContainer() { return home() + "/Library/Containers/com.microsoft.Word/Data"; }

std::string addinPath() { return wordContainer() + "/Documents/wef/TolviUz.xml"; }

Status removeAddinFile(const std::string& path) { return trashOrDelete(path, "TolviUz.xml"); }

bool wordInstalled() {
  struct stat st;
  for (const std::string& dir : {std::string("/Applications"), home() + "/Applications"}) {
    if (stat((dir + "/Microsoft Word.app").c_str(), &st) == 0) return true;
  }
  return false;
}

std::string wordProcessName() {
  const char* name = std::getenv("TOLVI_WORD_PROC");
  return name && *name ? name : "Microsoft Word";
}

bool wordRunning() {
  auto res = runTool(kPgrepTool, {"pgrep", "-x", wordProcessName()}, {.deadline = std::chrono::seconds(5)});
  return res && res->exitCode == 0;
}

}  // namespace tolvi
