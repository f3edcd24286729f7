// The few system calls whose form differs between macOS and Linux, each
// behind one name, so that the atomic writer and the folder swap read the
// same on both.
#pragma once

namespace tolvi {

// Data on the disk itself, not only in a drive's cache; 0 or -1 and errno,
// as fsync.
int fullSync(int fd);

// renameat that fails with EEXIST instead of replacing to; where the file
// system lacks the exclusive form, -1 with EINVAL, ENOTSUP, EOPNOTSUPP or
// ENOSYS. Only renameNew (base/files.h) calls it: it falls back then.
int renameAtExclusive(int fromDir, const char* from, int toDir, const char* to);

// Swaps the entries a and b at once; where the file system lacks it, -1 with
// EINVAL, ENOTSUP or ENOSYS.
int renameSwap(const char* a, const char* b);

}  // namespace tolvi
