#include "core/consent.h"

#include <cerrno>

#include "base/paths.h"
#include "lang/messages.h"

namespace tolvi {

std::optional<std::string> consentLine(const std::string& home, const Error& err,
                                       const std::string& path) {
  if (err.errnum != EPERM && err.errnum != EACCES) return std::nullopt;
  // Sandboxed apps keep their data in Containers; group containers (shared by
  // Office's apps) are guarded the same way from macOS 15.
  for (const char* kind : {"Library/Containers", "Library/Group Containers"}) {
    auto rel = relPath(joinPath(home, kind), path);
    if (!rel || *rel == "." || rel->starts_with("..")) continue;
    std::string app = rel->substr(0, rel->find('/'));
    return T("consentRefused", {joinPath(joinPath(home, kind), app)});
  }
  return std::nullopt;
}

}  // namespace tolvi
