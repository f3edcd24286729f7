#include "sys_darwin/opener.h"

#include "sys_darwin/proc.h"
#include "sys_darwin/tools.h"

namespace tolvi {

void startOpen(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"open"};
  argv.insert(argv.end(), args.begin(), args.end());
  (void)startTool(kOpenTool, argv, std::chrono::seconds(30));
}

}  // namespace tolvi
