#include "sys/trash.h"

namespace tolvi {
namespace {

// The longest name a folder entry may have, in bytes (NAME_MAX of the file
// systems a Mac writes to; NTFS counts 255 UTF-16 units, never fewer bytes).
constexpr size_t kNameMax = 255;

}  // namespace

std::string freeNameVariant(const std::string& name, int n) {
  if (n < 2) return name;
  std::string suffix = "-" + std::to_string(n);
  size_t keep = name.size();
  if (keep + suffix.size() > kNameMax) {
    keep = kNameMax > suffix.size() ? kNameMax - suffix.size() : 0;
    // Never half a character: back off over UTF-8 continuation bytes.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) keep--;
  }
  return name.substr(0, keep) + suffix;
}

}  // namespace tolvi
