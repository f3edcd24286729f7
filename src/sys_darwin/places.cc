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
