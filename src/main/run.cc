#include "main/run.h"

namespace tolvi {
int run(const std::string&, std::vector<std::string>, int, Writer&) { return 1; }
}  // namespace tolvi
