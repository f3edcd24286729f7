/*
 * Passes text to writeFd for the held descriptor and drops the Status.
 */
#include "base/writer.h"

#include "base/files.h"

namespace tolvi {

void FdWriter::write(std::string_view s) { (void)writeFd(fd_, s, "output"); }

}  // namespace tolvi
