// The new-Latin conversion on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lang/newlatin.h"

// Runs both conversions on the same bytes and drops their results, so only a crash or sanitizer
// report fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Borrows the fuzzer's buffer: no NUL ends it, and it may be empty or invalid UTF-8.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tolvi::toNewLatin(text);
  (void)tolvi::newWord(text);
  return 0;
}
