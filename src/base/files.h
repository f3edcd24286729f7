// Whole-file reads and writes below every layer that installs something, so
// the system layer and the setup record write files the same way.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/result.h"

namespace tolvi {

// The bytes of a regular file.
Result<std::string> readFile(const std::string& path);

// Makes dir and any missing parents with mode (umask ignored); an existing
// folder is left as it is.
Status makeDirs(const std::string& dir, mode_t mode);

// Writes all of data to the open fd and closes it; name is for the error text.
Status writeAndClose(int fd, std::string_view data, const std::string& name);

// Replaces the file at path as a whole: folders 0755, file 0644, written to
// path.tmp first and renamed into place, so a reader never sees half a file.
Status replaceFile(const std::string& path, std::string_view data);

}  // namespace tolvi
