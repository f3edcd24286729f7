#include "sys_darwin/opener.h"

#include <sys/stat.h>

#include "base/paths.h"
#include "sys_darwin/proc.h"
#include "sys_darwin/tools.h"
#include "sys_darwin/user.h"

namespace tolvi {

std::function<void(const std::vector<std::string>& args)> startOpener =
    [](const std::vector<std::string>& args) {
      std::vector<std::string> argv{"open"};
      argv.insert(argv.end(), args.begin(), args.end());
      (void)startTool(kOpenTool, argv, std::chrono::seconds(30));
    };

const Browser* browserByID(std::string_view id) {
  for (const auto& b : browsers)
    if (b.id == id) return &b;
  return nullptr;
}

std::string browserApp(const Browser& b) {
  struct stat st;
  for (const std::string& dir : {std::string("/Applications"), home() + "/Applications"}) {
    std::string path = joinPath(dir, b.app);
    if (stat(path.c_str(), &st) == 0) return path;
  }
  return "";
}

bool browserFound(const Browser& b) { return !browserApp(b).empty(); }

void openExtPage(std::string_view id) {
  const Browser* b = browserByID(id);
  if (!b || b->page.empty()) return;
  std::string app = browserApp(*b);
  if (app.empty()) return;
  startOpener({"-a", app, std::string(b->page)});
}

void openURL(const std::string& url) { startOpener({url}); }

void revealPath(const std::string& path) { startOpener({"-R", path}); }

}  // namespace tolvi
