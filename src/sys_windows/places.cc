#include "sys/places.h"

#include "base/paths.h"
#include "sys/word.h"
#include "sys_windows/folders.h"

namespace tolvi {

// Office's add-ins run in WebView2 there: it keeps no WebKit cache and no
// URL cache database of Word's own.
std::string wordNetworkCache(const std::string&) { return ""; }
std::string wordCacheDb(const std::string&) { return ""; }

// The web-view host's package data.
std::string webHostLibrary(const std::string& home) {
  return joinPath(localAppData(home), "Packages/Microsoft.Win32WebViewHost_cw5n1h2txyewy/AC");
}

std::vector<RepairRoot> repairRoots(const std::string& home) {
  // The manifest lies in our own folder beside the extensions: the repair
  // leaves that folder to the uninstall.
  return {
      {wordContainer(home), true, {"AppCommands", "AggregatedCache", "MetaOS"}},
      {webHostLibrary(home), false, {}},
  };
}

std::string ourFolder(const std::string& home) { return joinPath(localAppData(home), "TolviUz"); }

std::string scratchRoot(const Machine& m) {
  for (const char* name : {"TEMP", "TMP"}) {
    std::string dir = m.getenv(name);
    for (char& c : dir)
      if (c == '\\') c = '/';  // '/' inside the program, as home
    if (!dir.empty()) return dir;
  }
  return joinPath(localAppData(m.home), "Temp");
}

}  // namespace tolvi
