// UTF-8 inside the program, UTF-16 at the system's edge; Win32 errors as the
// errno values every Error carries: base_windows/wide.h in the forms this
// part's calls take.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tolvi::syswin {

std::wstring widen(std::string_view s);
std::string narrow(std::wstring_view s);

// path with backslashes, in the \\?\ form when it is absolute and long.
std::wstring sysPath(std::string_view path);
// path with backslashes, as a registry value or a shell call names a file.
std::string backslashed(std::string_view path);
// Two paths name the same file: equal but for letter case and the slashes.
bool samePath(std::string_view a, std::string_view b);

// The errno a Win32 error means (EIO for those without one).
int errnoOf(DWORD err);

}  // namespace tolvi::syswin
