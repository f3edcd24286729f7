#include "sys/console.h"

#include <windows.h>
#include <shellapi.h>

#include "base_windows/wide.h"

namespace tolvi {

std::vector<std::string> programArgs(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> out;
  if (wide) {
    for (int i = 0; i < n; i++) {
      auto s = toUtf8(wide[i]);
      if (!s) break;  // a lone surrogate: the C runtime's copy below instead
      out.push_back(std::move(*s));
    }
    LocalFree(wide);
    if (static_cast<int>(out.size()) == n) return out;
  }
  return {argv, argv + argc};
}

}  // namespace tolvi
