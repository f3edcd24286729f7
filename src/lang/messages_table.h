#pragma once

#include <cstddef>

namespace tolvi {
struct MessageRow {
  const char* key;
  const char* cyrillic;
  const char* latin;
};
extern const MessageRow kMessages[];
extern const size_t kMessageCount;
}  // namespace tolvi
