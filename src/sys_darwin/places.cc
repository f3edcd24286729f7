#include "sys_darwin/places.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "base/paths.h"
#include "sys_darwin/user.h"
#include "sys_darwin/word.h"

namespace tolvi {
namespace {

std::string container() { return joinPath(home(), "Library/Containers/com.microsoft.Word/Data"); }
// Office's separate web-view host keeps WebKit data of its own.
std::string hostContainer() {
  return joinPath(home(), "Library/Containers/com.Microsoft.OsfWebHost/Data/Library");
}

}  // namespace

CleanPlaces cleanPlaces(const std::string& stamp) {
  CleanPlaces p;
  p.home = home();
  p.backup = joinPath(joinPath(p.home, ".Trash"), std::string(kBackupPrefix) + stamp);
  std::string c = container(), h = hostContainer();
  std::string sideload = cleanPath(addinPath());
  sideload = sideload.substr(0, sideload.find_last_of('/'));
  p.roots = {
      {sideload, true, {}},
      {joinPath(c, "Library/Application Support/Microsoft/Office/16.0/Wef"), true,
       {"AppCommands", "AggregatedCache", "MetaOS"}},
      {joinPath(c, "Library/WebKit"), false, {}},
      {joinPath(c, "Library/Caches/WebKit"), false, {}},
      {joinPath(h, "WebKit"), false, {}},
      {joinPath(h, "Caches/WebKit"), false, {}},
  };
  return p;
}

std::string wordNetworkCache() { return joinPath(container(), "Library/Caches/WebKit/NetworkCache"); }

std::string wordCacheDb() {
  return joinPath(container(), "Library/Caches/com.microsoft.Word/Cache.db");
}

std::string scratchRoot() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && *tmp == '/') return tmp;
#ifdef __APPLE__
  char buf[PATH_MAX];
  size_t n = confstr(_CS_DARWIN_USER_TEMP_DIR, buf, sizeof buf);
  if (n > 0 && n <= sizeof buf) return buf;
#endif
  return "/tmp";
}

}  // namespace tolvi
