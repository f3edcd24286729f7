// Whether the superuser runs the installer (who must not install into
// someone's home).
#pragma once

namespace tolvi {

// The effective user id is 0.
bool isRoot();

}  // namespace tolvi
