/*
 * Keeps the first of the named libraries that dlopen can load and looks up symbols in it.
 */
#include "base/dynlib.h"

#include <dlfcn.h>

namespace tolvi {

DynLib::DynLib(std::span<const char* const> names) {
  for (const char* n : names)
    if ((handle_ = dlopen(n, RTLD_NOW | RTLD_LOCAL))) break;
  ok_ = handle_ != nullptr;
}

void* DynLib::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace tolvi
