#include "core/consent.h"

#include "base/paths.h"
#include "lang/messages.h"

namespace tolvi {

std::optional<std::string> consentLine(const std::string& home, const Error& err,
                                       const std::string& path) {
  if (err.kind != ErrKind::refused) return std::nullopt;
  // Sandboxed apps keep their data in Containers; group containers (shared by
  // Office's apps) are guarded the same way from macOS 15.
  for (const char* place : {"Library/Containers", "Library/Group Containers"}) {
    auto rel = relPath(joinPath(home, place), path);
    if (!rel || *rel == "." || rel->starts_with("..")) continue;
    std::string app = rel->substr(0, rel->find('/'));
    return T("consentRefused", {joinPath(joinPath(home, place), app)});
  }
  return std::nullopt;
}

}  // namespace tolvi
