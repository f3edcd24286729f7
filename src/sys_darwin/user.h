// Who runs the installer: the home folder every path starts from, and whether
// it is the superuser (who must not install into someone's home).
#pragma once

#include <string>

namespace tolvi {

// HOME as the system reports it, or "." when unknown; read on every call so
// that paths follow a changed environment.
std::string home();

// The effective user id is 0.
bool isRoot();

}  // namespace tolvi
