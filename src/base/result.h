// Errors as values: every operation hands back its failure instead of throwing.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tolvi {

struct Error {
  std::string text;  // what %v prints
};

// No error means success.
using Status = std::optional<Error>;

template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error err) : v_(std::move(err)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace tolvi
