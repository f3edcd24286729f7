#include "sys/user.h"

#include <unistd.h>

namespace tolvi {

bool isRoot() { return geteuid() == 0; }

}  // namespace tolvi
