#include "sys_darwin/user.h"

#include <cstdlib>
#include <unistd.h>

namespace tolvi {

std::string home() {
  const char* h = std::getenv("HOME");
  return h && *h ? h : ".";
}

bool isRoot() { return geteuid() == 0; }

}  // namespace tolvi
