#include "sys/libs.h"

namespace tolvi {

// Windows' own HTTP and archive code is linked: nothing is loaded by name.
std::span<const char* const> libarchiveNames() { return {}; }
std::span<const char* const> libcurlNames() { return {}; }

// Names reach the system as UTF-16: no locale to set.
Utf8Scope::Utf8Scope() { (void)old_; }
Utf8Scope::~Utf8Scope() {}

}  // namespace tolvi
