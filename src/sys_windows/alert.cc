// The system alert on Windows: a message box, for a start by a double-click
// that has no console to print to.
#include "sys/alert.h"

#include <windows.h>

namespace tolvi {
namespace {

std::wstring wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

}  // namespace

void systemAlert(const std::string& title, const std::string& message) {
  // Top-most and owned by no window: no window of ours exists when this is shown.
  (void)MessageBoxW(nullptr, wide(message).c_str(), wide(title).c_str(),
                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace tolvi
