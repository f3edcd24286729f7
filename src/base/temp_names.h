// The names of the fresh files the safe writer fills before its rename, one
// scheme on every system so that a stopped run's leftovers are found again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvi {

// A fresh name for base: base.tmp- and eight random letters or digits.
std::string tempNameFor(std::string_view base);
// name is one that tempNameFor(base) can give.
bool isTempNameOf(std::string_view name, std::string_view base);
// n random lower-case letters and digits.
std::string randomChars(size_t n);

}  // namespace tolvi
