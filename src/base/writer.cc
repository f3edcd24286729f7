#include "base/writer.h"

#include <cerrno>
#include <unistd.h>

namespace tolvi {

void FdWriter::write(std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd_, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace tolvi
