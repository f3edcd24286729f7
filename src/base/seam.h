// A replaceable function or value (a probe, a rename, a folder) swapped for
// the length of a scope: the old one comes back however the scope is left.
#pragma once

#include <utility>

namespace tolvi {

template <class T>
class ScopedOverride {
 public:
  template <class U>
  ScopedOverride(T& slot, U&& value) : slot_(slot), old_(std::move(slot)) {
    slot_ = std::forward<U>(value);
  }
  ~ScopedOverride() { slot_ = std::move(old_); }
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;
  // The value that was in place before, e.g. to pass calls through to it.
  const T& previous() const { return old_; }

 private:
  T& slot_;
  T old_;
};

template <class T, class U>
ScopedOverride(T&, U&&) -> ScopedOverride<T>;

}  // namespace tolvi
