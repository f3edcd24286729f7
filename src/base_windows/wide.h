// The edge between the program's UTF-8 paths and texts and the system's
// UTF-16, and between Win32 error codes and the POSIX errno values every
// Error carries. For the Windows parts only.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolvi {

// s as UTF-16; none when s is not valid UTF-8 (nothing is replaced).
std::optional<std::wstring> toWide(std::string_view s);
// w as UTF-8; none when w holds a lone surrogate.
std::optional<std::string> toUtf8(std::wstring_view w);

// path as the system takes it: '/' becomes '\', and an absolute path too long
// for the plain form gets the "\\?\" form ("\\?\UNC\" for a share). A
// relative path stays relative. None when path is not valid UTF-8.
std::optional<std::wstring> systemPath(std::string_view path);
// A path the system gave, in the program's form: without "\\?\", '/' for '\'.
std::optional<std::string> programPath(std::wstring_view path);

// The errno value that stands for the Win32 error err.
int errnoOfWin32(DWORD err);

// "op path: reason" for the Win32 error err, with its errno and kind, as
// sysError gives a POSIX failure; a sharing violation is kind busy.
Error winError(const std::string& op, const std::string& path, DWORD err);
// winError of GetLastError().
Error lastError(const std::string& op, const std::string& path);

}  // namespace tolvi
