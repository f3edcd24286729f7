// Whether the superuser runs the installer (who must not install into
// someone's home).
#pragma once

namespace tolvi {

// The effective user id is 0; on Windows, the process runs as another account
// than the one signed in to its session (an elevated process of that user is
// that user).
bool isRoot();

}  // namespace tolvi
