// Lines from a file descriptor through one 4096-byte buffer, so that lines
// typed ahead are kept for whoever reads next.
#pragma once

#include <cstddef>
#include <string>

namespace tolvi {

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The longest line kept, its "\n" included. Nobody types more at a prompt;
  // a longer line (a file pasted or piped in) is read to its end and dropped,
  // so that memory stays the same whatever arrives.
  static constexpr size_t kMaxLine = 4096;

  enum class Got {
    line,     // the next line, with its "\n" when it has one (a last line may lack it)
    tooLong,  // a line longer than kMaxLine went by; line is empty
    end,      // end of input (or an error) with nothing read
  };
  Got readLine(std::string& line);

 private:
  int fd_;
  char buf_[4096];
  size_t pos_ = 0, len_ = 0;
};

}  // namespace tolvi
