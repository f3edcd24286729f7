/*
 * Makes temporary names from a base, a mark and a random suffix, and recognises them by the same
 * mark and length.
 */
#include "base/temp_names.h"

#include <cstdint>
#include <random>

namespace tolvi {

namespace {

constexpr size_t kSuffixLen = 8;
constexpr std::string_view kTmpMark = ".tmp-";

// Has to accept every character that kChars in randomChars holds, or made names would not be
// recognised.
bool suffixChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string randomChars(size_t n) {
  // Seeded from the system's entropy, 64 bits, once per thread.
  static thread_local std::mt19937_64 rng([] {
    std::random_device dev;
    return (static_cast<uint64_t>(dev()) << 32) ^ dev();
  }());
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(n, 'x');
  // sizeof counts the closing NUL, hence the 1 taken off: the index runs from 0 to 35.
  for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
  return s;
}

std::string tempNameFor(std::string_view base) {
  std::string name(base);
  name += kTmpMark;
  name += randomChars(kSuffixLen);
  return name;
}

bool isTempNameOf(std::string_view name, std::string_view base) {
  // The length is compared first, which keeps both substr calls in range; for "f" it must be 1 + 5
  // + 8 = 14.
  if (name.size() != base.size() + kTmpMark.size() + kSuffixLen) return false;
  if (!name.starts_with(base) || name.substr(base.size(), kTmpMark.size()) != kTmpMark) return false;
  for (char c : name.substr(base.size() + kTmpMark.size()))
    if (!suffixChar(c)) return false;
  return true;
}

}  // namespace tolvi
