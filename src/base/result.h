// Errors as values: every operation hands back its failure instead of throwing.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tolvi {

// What went wrong, for the code that decides what to do next; the text is
// for people. Kept to what callers and tests tell apart.
enum class ErrKind {
  other,
  notFound,     // ENOENT, or a name the carried files lack
  exists,       // EEXIST, ENOTEMPTY: something is in the way
  refused,      // EACCES, EPERM: the system said no
  refusedLink,  // a symbolic link where none may be (ELOOP)
  outsideHome,  // a folder that lies, or leads, outside the home folder
  tooLarge,     // over a cap: a file read, an archive or one of its entries, a manifest
  badPackage,   // an archive or a manifest that fails its checks
  toolFailed,   // a helper program that could not start or reported a failure
  timedOut,     // a helper program killed at its deadline, a download past its time (ETIMEDOUT)
  busy,         // the window is running another task; another run holds the lock
  unsupported,  // the file system cannot do it (ENOTSUP, ENOSYS)
  noVcRuntime,  // the window's library needs the Visual C++ runtime, which is not installed
  noWebView2,   // the window's library needs the WebView2 runtime, which is not installed
};

struct Error {
  Error(std::string t = "", long c = 0) : text(std::move(t)), httpCode(c) {}
  Error(std::string t, ErrKind k) : text(std::move(t)), kind(k) {}
  std::string text;   // what %v prints
  long httpCode = 0;  // the status of a download that was answered with another than 200
  int errnum = 0;     // the system's errno behind the failure, 0 when there was none
  std::string link;   // the symbolic link that stopped the operation, when one did
  ErrKind kind = ErrKind::other;
};

// The kind of a failure that the system reported as errno err.
ErrKind errnoKind(int err);

// A failed system call on path: "op path: reason", with its errno and the
// kind it means kept, so that callers can tell a refusal from a missing file
// without reading the text.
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
