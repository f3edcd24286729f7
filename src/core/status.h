// What is installed: the add-in file, the font, Word itself.
#pragma once

#include <string>
#include <vector>

#include "core/setup.h"

namespace tolvi {

struct StatusInfo {
  bool installed = false;  // the add-in file exists, reads and is acceptable
  std::string version;     // its Version when installed
  std::string path;        // where the add-in file belongs
  bool fontOK = false;
  bool wordFound = false;
  bool wordRunning = false;
  // The link that kept the add-in file, or the user's fonts, from being
  // looked at; empty when none did.
  std::string addinLink, fontLink;
};

// Looks at the disk and the processes each time; never fails.
StatusInfo status(const Machine& m);
// The report, one text per line: four to eight lines.
std::vector<std::string> statusLines(const Setup& s, const StatusInfo& info);

}  // namespace tolvi
