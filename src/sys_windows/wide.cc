#include "sys_windows/wide.h"

#include "base_windows/wide.h"

namespace tolvi::syswin {

// The base part holds the one conversion and error table; this part's calls
// take its results in the forms they use (text that cannot be converted
// becomes empty, which no system call accepts as a name).
std::wstring widen(std::string_view s) { return toWide(s).value_or(std::wstring()); }
std::string narrow(std::wstring_view s) { return toUtf8(s).value_or(std::string()); }

std::string backslashed(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::wstring sysPath(std::string_view path) { return systemPath(path).value_or(std::wstring()); }

bool samePath(std::string_view a, std::string_view b) {
  std::wstring x = widen(backslashed(a)), y = widen(backslashed(b));
  return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
         CSTR_EQUAL;
}

int errnoOf(DWORD err) { return errnoOfWin32(err); }

}  // namespace tolvi::syswin
