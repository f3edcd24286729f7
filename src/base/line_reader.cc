#include "base/line_reader.h"

#include <cstring>

#include "base/files.h"

namespace tolvi {

LineReader::Got LineReader::readLine(std::string& line) {
  line.clear();
  line.reserve(kMaxLine);  // never grown past this
  bool over = false;
  for (;;) {
    if (pos_ < len_) {
      const char* from = buf_ + pos_;
      size_t avail = len_ - pos_;
      const char* nl = static_cast<const char*>(std::memchr(from, '\n', avail));
      size_t take = nl ? static_cast<size_t>(nl - from) + 1 : avail;
      pos_ += take;
      if (!over && line.size() + take > kMaxLine) {
        over = true;
        line.clear();
      }
      if (!over) line.append(from, take);
      if (nl) return over ? Got::tooLong : Got::line;
      continue;
    }
    auto n = readFd(fd_, buf_, sizeof buf_, "input");
    if (!n || *n == 0) return over ? Got::tooLong : line.empty() ? Got::end : Got::line;
    pos_ = 0;
    len_ = *n;
  }
}

}  // namespace tolvi
