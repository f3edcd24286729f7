// Lines from a file descriptor through one 4096-byte buffer, so that lines
// typed ahead are kept for whoever reads next.
#pragma once

#include <string>

namespace tolvi {

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line with its "\n" when it has one. False at the end of input
  // (or on an error) with nothing read; a last line without "\n" is true.
  bool readLine(std::string& line);

 private:
  int fd_;
  char buf_[4096];
  size_t pos_ = 0, len_ = 0;
};

}  // namespace tolvi
