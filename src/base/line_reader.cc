#include "base/line_reader.h"

#include <cerrno>
#include <unistd.h>

namespace tolvi {

bool LineReader::readLine(std::string& line) {
  line.clear();
  for (;;) {
    while (pos_ < len_) {
      char c = buf_[pos_++];
      line += c;
      if (c == '\n') return true;
    }
    ssize_t n = read(fd_, buf_, sizeof buf_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !line.empty();
    pos_ = 0;
    len_ = static_cast<size_t>(n);
  }
}

}  // namespace tolvi
