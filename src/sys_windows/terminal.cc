/*
 * Tells whether a descriptor is a console: GetConsoleMode fails on other handles.
 */
#include "sys/terminal.h"

#include <windows.h>
#include <io.h>

namespace tolvi {
bool isTerminal(int fd) {
  intptr_t h = _get_osfhandle(fd);
  DWORD mode;
  return h != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(h), &mode);
}
}  // namespace tolvi
