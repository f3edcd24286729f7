#pragma once

namespace tolvi {
// True when fd is a terminal (its terminal attributes can be read).
bool isTerminal(int fd);
}  // namespace tolvi
