#include "leftovers/leftovers.h"

namespace tolvi {

// The cache search lands with the repair run; until then nothing is dropped.
void afterInstall() {}

}  // namespace tolvi
