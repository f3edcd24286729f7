#include "sys/terminal.h"

#include <termios.h>

namespace tolvi {
bool isTerminal(int fd) {
  struct termios t;
  return tcgetattr(fd, &t) == 0;
}
}  // namespace tolvi
