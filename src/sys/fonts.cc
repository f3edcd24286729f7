/*
 * Cuts a file name at its last dot, if any, and lowercases the rest.
 */
#include "sys/fonts.h"

#include "base/ascii.h"

namespace tolvi {

std::string fontKey(std::string_view name) {
  size_t dot = name.find_last_of('.');
  return lowerAscii(name.substr(0, dot));
}

}  // namespace tolvi
