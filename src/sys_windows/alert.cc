/*
 * Shows an error box with an OK button and returns once the user has closed it.
 */
#include "sys/alert.h"

#include <windows.h>

#include "sys_windows/wide.h"

namespace tolvi {

void systemAlert(const std::string& title, const std::string& message) {
  MessageBoxW(nullptr, syswin::widen(message).c_str(), syswin::widen(title).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tolvi
