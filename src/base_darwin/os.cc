#include "base_darwin/os.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tolvi {

// Each call is chosen by what the system's headers offer, not by its name:
// macOS has F_FULLFSYNC and the RENAME_EXCL family, Linux renameat2.
int fullSync(int fd) {
#ifdef F_FULLFSYNC
  if (fcntl(fd, F_FULLFSYNC) == 0) return 0;  // not every file system has it
#endif
  return fsync(fd);
}

int renameAtExclusive(int fromDir, const char* from, int toDir, const char* to) {
#ifdef RENAME_EXCL
  return renameatx_np(fromDir, from, toDir, to, RENAME_EXCL);
#else
  return renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE);
#endif
}

int renameSwap(const char* a, const char* b) {
#ifdef RENAME_SWAP
  return renamex_np(a, b, RENAME_SWAP);
#else
  return renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
#endif
}

}  // namespace tolvi
