// The repair run is not built yet: it prints nothing and fails.
#include "clean/clean.h"

namespace tolvi {

int clean(Setup&, bool, const WaitFn&) { return 1; }

}  // namespace tolvi
