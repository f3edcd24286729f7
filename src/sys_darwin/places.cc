#include "sys/places.h"

#include <climits>
#include <unistd.h>

#include "base/paths.h"
#include "sys/word.h"

namespace tolvi {

std::string webHostLibrary(const std::string& home) {
  return joinPath(home, "Library/Containers/com.Microsoft.OsfWebHost/Data/Library");
}

std::string wordNetworkCache(const std::string& home) {
  return joinPath(wordContainer(home), "Library/Caches/WebKit/NetworkCache");
}

std::string wordCacheDb(const std::string& home) {
  return joinPath(wordContainer(home), "Library/Caches/com.microsoft.Word/Cache.db");
}

std::vector<RepairRoot> repairRoots(const std::string& home) {
  std::string c = wordContainer(home), h = webHostLibrary(home);
  std::string sideload = dirName(normalPath(addinPath(home)));
  return {
      {sideload, true, {}},
      {joinPath(c, "Library/Application Support/Microsoft/Office/16.0/Wef"), true,
       {"AppCommands", "AggregatedCache", "MetaOS"}},
      {joinPath(c, "Library/WebKit"), false, {}},
      {joinPath(c, "Library/Caches/WebKit"), false, {}},
      {joinPath(h, "WebKit"), false, {}},
      {joinPath(h, "Caches/WebKit"), false, {}},
  };
}

std::string ourFolder(const std::string& home) { return joinPath(home, "Library/Application Support/TolviUz"); }

std::string scratchRoot(const Machine& m) {
  std::string tmp = m.getenv("TMPDIR");
  if (tmp.starts_with('/')) return tmp;
#ifdef __APPLE__
  char buf[PATH_MAX];
  size_t n = confstr(_CS_DARWIN_USER_TEMP_DIR, buf, sizeof buf);
  if (n > 0 && n <= sizeof buf) return buf;
#endif
  return "/tmp";
}

}  // namespace tolvi
