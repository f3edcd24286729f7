// A shared library opened at run time, so that the program starts without it
// and its own dependencies; its functions are looked up by name.
#pragma once

#include <dlfcn.h>

#include <initializer_list>
#include <span>

namespace tolvi {

class DynLib {
 public:
  // Tries each name in turn; the first that loads is kept, never closed.
  explicit DynLib(std::span<const char* const> names) {
    for (const char* n : names)
      if ((handle_ = dlopen(n, RTLD_NOW | RTLD_LOCAL))) break;
    ok_ = handle_ != nullptr;
  }
  explicit DynLib(std::initializer_list<const char*> names)
      : DynLib(std::span<const char* const>(names.begin(), names.size())) {}
  // Fills fn with the function called name; a missing one makes ok() false.
  template <class Fn>
  void get(Fn& fn, const char* name) {
    fn = handle_ ? reinterpret_cast<Fn>(dlsym(handle_, name)) : nullptr;
    ok_ = ok_ && fn;
  }
  bool ok() const { return ok_; }

 private:
  void* handle_ = nullptr;
  bool ok_ = false;
};

}  // namespace tolvi
