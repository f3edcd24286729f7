#include "sys/opener.h"

#include "sys/proc.h"
#include "sys/tools.h"

namespace tolvi {

void startOpen(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"open"};
  argv.insert(argv.end(), args.begin(), args.end());
  (void)startTool(kOpenTool, argv, std::chrono::seconds(30));
}

}  // namespace tolvi
