// commandLine of sys/host.h: main's argv is in the ANSI code page on
// Windows and loses what it cannot hold, so the line always comes from the
// system's UTF-16 copy.
#include <windows.h>
#include <shellapi.h>

#include "base_windows/wide.h"
#include "sys/host.h"

namespace tolvi {

std::vector<std::string> commandLine(int argc, const char* const* argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> out;
  if (wide) {
    for (int i = 0; i < n; i++) {
      auto s = toUtf8(wide[i]);
      if (!s) break;  // a lone surrogate: no UTF-8 for it, main's copy instead
      out.push_back(std::move(*s));
    }
    LocalFree(wide);
  }
  if (!wide || static_cast<int>(out.size()) != n) out.assign(argv, argv + argc);
  if (out.empty()) out.emplace_back();
  return out;
}

}  // namespace tolvi
