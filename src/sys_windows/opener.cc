#include "sys/opener.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <thread>

#include "sys_windows/wide.h"

namespace tolvi {
namespace {

// The Mac opener's forms: {url}, {"-R", path} (shown selected), and
// {"-a", app, url} (in that application).
void shellOpen(const std::vector<std::string>& args) {
  std::wstring file, params;
  if (args.size() == 2 && args[0] == "-R") {
    file = L"explorer.exe";
    params = L"/select,\"" + syswin::widen(syswin::backslashed(args[1])) + L"\"";
  } else if (args.size() == 3 && args[0] == "-a") {
    file = syswin::widen(syswin::backslashed(args[1]));
    // One argument, quoted so that the program sees it whole.
    params = L"\"" + syswin::widen(args[2]) + L"\"";
  } else if (args.size() == 1) {
    file = syswin::widen(args[0]);
  } else {
    return;
  }
  // The shell may hand the call to COM: a thread of its own for that.
  HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ShellExecuteW(nullptr, L"open", file.c_str(), params.empty() ? nullptr : params.c_str(), nullptr, SW_SHOWNORMAL);
  if (SUCCEEDED(co)) CoUninitialize();
}

}  // namespace

void startOpen(const std::vector<std::string>& args) { std::thread(shellOpen, args).detach(); }

}  // namespace tolvi
