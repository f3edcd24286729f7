// How the Windows part asks whether an entry is a reparse point by name, so
// that a test can be a file system whose file links show as such: Wine shows
// a unix link to a folder as a reparse point, a link to a file not at all.
#pragma once

#include <windows.h>

namespace tolvi {

using AttributeSource = DWORD (*)(const wchar_t* path);
// Sets the source (null: GetFileAttributesW) and returns the one before.
AttributeSource setAttributeSource(AttributeSource source);

}  // namespace tolvi
