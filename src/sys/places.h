// Where Word keeps its caches, and the folders of the user's that are ours.
#pragma once

#include <string>
#include <vector>

#include "base/machine.h"

namespace tolvi {

// Word's WebKit network cache, which the install clears of the site's
// responses; empty where Word keeps none of its own (Windows).
std::string wordNetworkCache(const std::string& home);

// Word's own URL cache database (Cache.db) in its caches folder; empty where
// Word keeps none (Windows): there is nothing to purge.
std::string wordCacheDb(const std::string& home);

// A folder the repair searches for traces of the add-in.
struct RepairRoot {
  std::string dir;                // absolute path
  bool wef = false;               // Office web-extension data: small files are read too
  std::vector<std::string> skip;  // subfolder names never entered, any case
};
// The repair's folders below home: on a Mac the sideload folder, Office's
// web-extension data and the WebKit stores of Word and its web-view host; on
// Windows Office's Wef folder and the web-view host's package data.
std::vector<RepairRoot> repairRoots(const std::string& home);

// Office's separate web-view host's Library folder, where it keeps WebKit
// data of its own.
std::string webHostLibrary(const std::string& home);

// Our own folder below home (Application Support/TolviUz; on Windows
// home/TolviUz, beside it the add-in file): the extension
// folders, the lock that keeps a repair or a restore to one at a time, and
// the note of a move of Word's URL cache in progress.
std::string ourFolder(const std::string& home);

// The folder for the user's private scratch files: TMPDIR when it names one,
// else the per-user temporary folder on a Mac, /tmp elsewhere; on Windows
// %TEMP% (then %TMP%, then home/Temp).
std::string scratchRoot(const Machine& m);

}  // namespace tolvi
