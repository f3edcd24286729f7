// Errors as values: every operation hands back its failure instead of throwing.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tolvi {

struct Error {
  Error(std::string t = "", long c = 0) : text(std::move(t)), httpCode(c) {}
  std::string text;   // what %v prints
  long httpCode = 0;  // the status of a download that was answered with another than 200
  int errnum = 0;     // the system's errno behind the failure, 0 when there was none
  std::string link;   // the symbolic link that stopped the operation, when one did
};

// A failed system call on path: "op path: reason", with its errno kept so that
// callers can tell a refusal from a missing file without reading the text.
Error sysError(const std::string& op, const std::string& path, int err);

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
