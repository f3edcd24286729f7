#include "sys/alert.h"

#include "sys/proc.h"
#include "sys/tools.h"

namespace tolvi {

void systemAlert(const std::string& title, const std::string& message) {
  // The texts travel as the script's arguments, never as part of its source.
  (void)runTool(kOsascriptTool, {"osascript", "-e", "on run argv", "-e",
                                 "display alert (item 1 of argv) message (item 2 of argv) as critical",
                                 "-e", "end run", title, message},
                 // The alert waits for the user, who may have stepped away.
                 {.deadline = std::chrono::minutes(10)});
}

}  // namespace tolvi
