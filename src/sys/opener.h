// The system's opener (/usr/bin/open): a page, an address, an application or
// a folder handed to whatever the user has chosen for it.
#pragma once

#include <string>
#include <vector>

#include "base/machine.h"

namespace tolvi {

// Starts /usr/bin/open with args (without the program name), never through a
// shell and without waiting; failures are ignored. The machine's opener. On
// Windows the shell opens {url}, shows {"-R", path} selected in Explorer and
// hands {"-a", program, url} to that program.
void startOpen(const std::vector<std::string>& args);

// Hands url to the machine's opener.
inline void openURL(const Machine& m, const std::string& url) { m.open({url}); }
// Shows path selected in Finder.
inline void revealPath(const Machine& m, const std::string& path) { m.open({"-R", path}); }

}  // namespace tolvi
