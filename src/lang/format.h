// printf-style templates with the verbs the messages use:
// %s %d %v %q, explicit positions such as %[1]s, and %%.
// A fault prints in place of its verb: a verb that does not fit its argument
// as "%!d(string=x)", a missing argument as "%!s(MISSING)", extra arguments
// as "%!(EXTRA …)".
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolvi {

class Arg {
 public:
  enum class Kind { kString, kInt, kError };
  Arg(const char* s) : kind_(Kind::kString), s_(s) {}
  Arg(std::string_view s) : kind_(Kind::kString), s_(s) {}
  Arg(const std::string& s) : kind_(Kind::kString), s_(s) {}
  Arg(int i) : kind_(Kind::kInt), i_(i) {}
  Arg(long i) : kind_(Kind::kInt), i_(i) {}
  Arg(long long i) : kind_(Kind::kInt), i_(i) {}
  Arg(unsigned long i) : kind_(Kind::kInt), i_(static_cast<long long>(i)) {}
  Arg(const Error& e) : kind_(Kind::kError), s_(e.text) {}

  Kind kind() const { return kind_; }
  const std::string& str() const { return s_; }
  long long num() const { return i_; }

 private:
  Kind kind_;
  std::string s_;
  long long i_ = 0;
};

std::string format(std::string_view tmpl, std::span<const Arg> args);
inline std::string format(std::string_view tmpl, std::initializer_list<Arg> args) {
  return format(tmpl, std::span<const Arg>(args.begin(), args.size()));
}

// A double-quoted text with backslash escapes; printable Unicode stays as it is.
std::string quote(std::string_view s);

}  // namespace tolvi
