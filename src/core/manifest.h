// The one test whether a Word add-in manifest may be installed or counts as
// installed: well-formed, root OfficeApp in any namespace, Id a GUID.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tolvi {

struct Manifest {
  std::string rootSpace;  // the root element's namespace; its local name is always OfficeApp
  std::string id;         // the root's Id child, trimmed
  std::string version;    // the root's Version child, trimmed; may be empty
};

// The manifest when acceptable; otherwise an error of kind badPackage: the
// XML reader's error, or
// `Id "<value>"` when the Id is not a GUID. Documents that declare entities
// are refused, so nothing can make the reader expand text without end; on
// Windows any DOCTYPE is (base/xml.h).
Result<Manifest> parseManifest(std::string_view data);

// Five groups of 8-4-4-4-12 hexadecimal digits, either case, and nothing else.
bool isGuid(std::string_view s);

}  // namespace tolvi
