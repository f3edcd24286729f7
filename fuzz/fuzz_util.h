// Splits a fuzzer's input into NUL-separated texts, so that one input can
// carry a template and its arguments, or a whole command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvi::fuzz {

inline std::vector<std::string> split(const uint8_t* data, size_t size) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0) out.emplace_back();
    else out.back() += static_cast<char>(data[i]);
  }
  return out;
}

}  // namespace tolvi::fuzz
