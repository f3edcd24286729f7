// The webview library on Windows: libwebview.dll beside the program. It needs
// the Visual C++ 2015-2022 runtime and the WebView2 runtime; each is checked
// first, so that the user can be told which one to install.
#include "ui/webview_lib.h"

#include <windows.h>

#include <string>

#include "ui/view.h"
#include "ui_windows/runtimes.h"

namespace tolvi {
namespace {

// The system's text for a Win32 error, in UTF-8, with its number.
std::string win32Text(DWORD err) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, err, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n > 0) {
    int len = WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<size_t>(len > 0 ? len : 0));
    if (len > 0) WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), text.data(), len, nullptr, nullptr);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  }
  if (buf) LocalFree(buf);
  return text + " (" + std::to_string(err) + ")";
}

// The program's own folder, with its final backslash; empty when unknown.
std::wstring exeDir() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return L"";
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);  // a long path was cut short
  }
  return buf.substr(0, buf.find_last_of(L"\\/") + 1);
}

// The Visual C++ runtime's DLLs that the library imports, found where the
// loader would look for them.
bool vcRuntimeLoads() {
  for (const wchar_t* dll : {L"vcruntime140.dll", L"vcruntime140_1.dll", L"msvcp140.dll"}) {
    HMODULE h = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!h) return false;
    FreeLibrary(h);
  }
  return true;
}

// The version the updater records for the installed WebView2 runtime, per
// machine or per user; empty when neither has one.
std::wstring webView2Version() {
  const wchar_t* key = L"\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  struct Place {
    HKEY root;
    std::wstring path;
  };
  for (const Place& p : {Place{HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\WOW6432Node") + key},
                         Place{HKEY_CURRENT_USER, std::wstring(L"Software") + key}}) {
    wchar_t buf[128];
    DWORD size = sizeof buf;
    if (RegGetValueW(p.root, p.path.c_str(), L"pv", RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
      continue;
    std::wstring v(buf);
    if (webView2Installed(v)) return v;
  }
  return L"";
}

}  // namespace

bool webView2Installed(const std::wstring& pv) { return !pv.empty() && pv != L"0.0.0.0"; }

std::string hostOS() { return "windows"; }

Result<SymbolFn> openWebviewLibrary() {
  if (!vcRuntimeLoads())
    return Error{"webview: the Visual C++ 2015-2022 runtime (vcruntime140.dll, msvcp140.dll) is not installed",
                 ErrKind::noVcRuntime};
  if (webView2Version().empty())
    return Error{"webview: the WebView2 runtime is not installed", ErrKind::noWebView2};
  std::wstring path = exeDir() + L"libwebview.dll";
  // Its own imports are looked for beside it and in the system, never in the current folder.
  HMODULE lib = LoadLibraryExW(path.c_str(), nullptr,
                               LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!lib) return Error{"webview: libwebview.dll beside the program: " + win32Text(GetLastError())};
  // Never freed: the window's functions live in it until the process ends.
  return SymbolFn([lib](const char* name) { return reinterpret_cast<void*>(GetProcAddress(lib, name)); });
}

// The frame has no menu, as webview makes it; its icon is the program's
// (IDI_APPLICATION, which the resource script gives the icon's number).
void prepareWindow() {}

}  // namespace tolvi
