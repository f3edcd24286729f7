#include "sys/word.h"

#include "sys/apps.h"
#include "sys/proc.h"
#include "sys/tools.h"
#include "sys/trash.h"

namespace tolvi {

const std::string_view kWordProcess = "Microsoft Word";

std::string wordContainer(const std::string& home) { return home + "/Library/Containers/com.microsoft.Word/Data"; }

std::string addinPath(const std::string& home) { return wordContainer(home) + "/Documents/wef/TolviUz.xml"; }

Status removeAddinFile(const Machine& m, const std::string& path) { return trashOrDelete(m, path, "TolviUz.xml"); }

// Word reads its sideload folder itself.
Status registerAddin(const Machine&, std::string_view, const std::string&) { return std::nullopt; }
Status unregisterAddin(const Machine&) { return std::nullopt; }
bool addinRegistered(const Machine&, std::string_view) { return true; }

bool wordInstalled(const Machine& m) { return !findApp(m, "Microsoft Word.app", "Winword.exe").empty(); }

bool processRunning(const std::string& name) {
  auto res = runTool(kPgrepTool, {"pgrep", "-x", name}, {.deadline = std::chrono::seconds(5)});
  return res && res->exitCode == 0;
}

}  // namespace tolvi
