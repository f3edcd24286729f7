#include "sys/langtags.h"

#include "sys/proc.h"
#include "sys/tools.h"

namespace tolvi {
std::vector<std::string> systemLangTags(const std::string& lang) {
  std::vector<std::string> tags;
  auto res = runTool(kDefaultsTool, {"defaults", "read", "-g", "AppleLanguages"},
                     {.deadline = std::chrono::seconds(5)});
  if (res && res->exitCode == 0) tags = parseAppleLanguages(res->out);
  appendLangTag(tags, lang);
  return tags;
}

}  // namespace tolvi
