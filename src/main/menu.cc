#include "main/menu.h"

#include <chrono>

#include "base/ascii.h"
#include "base/exit_codes.h"
#include "clean/clean.h"
#include "clean/restore.h"
#include "core/status.h"
#include "core/update.h"
#include "install/install.h"
#include "lang/messages.h"

namespace tolvi {
WaitFn waitWordConsole(std::function<bool()> wordRunning, LineReader& in, Writer& out) {
  return [wordRunning = std::move(wordRunning), &in, &out]() {
    // Every answer, Enter alone included, looks at Word again; no timer.
    while (wordRunning()) {
      out.write(T("cleanWait"));
      std::string line;
      LineReader::Got got = in.readLine(line);
      std::string_view answer = trimSpace(line);
      // An answer too long to keep is no answer: Word is looked at again.
      if (answer == "0" || answer == "q" || answer == "Q" || got == LineReader::Got::end) {
        out.write("\n");
        return false;
      }
    }
    return true;
  };
}

int consoleMenu(Setup& s, LineReader& in, Writer& out) {
  for (const auto& l : statusLines(s, status(s.machine))) out.write(l + "\n");
  std::string newer = newerSetup(s, std::chrono::seconds(2));
  if (!newer.empty()) out.write(T("newer", {newer, s.site}) + "\n");
  // Put back only when a repair left a backup; it takes the next free number.
  bool canRestore = !newestBackup(s.machine).empty();
  std::string restore = canRestore ? format("  [4] %s\n", {T("menuRestore")}) : "";
  out.write(format("\n  [1] %s\n  [2] %s\n  [3] %s\n%s  [0] %s\n\n%s",
                   {T("btnInstall"), T("btnUninst"), T("menuClean"), restore, T("btnExit"), T("choose")}));
  std::string line;
  LineReader::Got got = in.readLine(line);
  out.write("\n");
  // The end of input ends it, and so does a line too long to keep: an unknown
  // choice, however it begins (its empty text would mean "install").
  if (got != LineReader::Got::line) return kExitDone;
  std::string_view answer = trimSpace(line);
  int code;
  if (answer.empty() || answer == "1") code = freshInstall(s, s.sel, waitWordConsole(s.machine.wordRunning, in, out));
  else if (answer == "2") code = uninstall(s);
  else if (answer == "3") code = clean(s, false, waitWordConsole(s.machine.wordRunning, in, out));
  else if (answer == "4" && canRestore) code = restoreBackup(s, "", false, waitWordConsole(s.machine.wordRunning, in, out));
  else return kExitDone;
  out.write("\n" + T("pressEnter"));
  in.readLine(line);
  return code;
}

}  // namespace tolvi
