#include "base/dynlib.h"

#include <windows.h>

#include "base_windows/wide.h"

namespace tolvi {

DynLib::DynLib(std::span<const char* const> names) {
  for (const char* n : names) {
    auto w = toWide(n);
    // The system folder only, never the current one: no planted DLL is loaded.
    if (w && (handle_ = LoadLibraryExW(w->c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))) break;
  }
  ok_ = handle_ != nullptr;
}

void* DynLib::symbol(const char* name) const {
  return handle_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}

}  // namespace tolvi
