// The webview library on the Mac (in the bundle) and on Linux (beside the
// executable, else where the build found it).
#include "ui/webview_lib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "ui/view.h"
#include "ui_darwin/app_menu.h"

namespace tolvi {
namespace {

#ifdef __APPLE__
// The bundle carries the library in its Frameworks folder.
std::string libPath() { return "@executable_path/../Frameworks/libwebview.dylib"; }
#else
// Beside the executable first, so that a copied build finds its own library.
std::string libPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.find_last_of('/') + 1) + "libwebview.so";
}
#endif

}  // namespace

// Linux builds are the Mac's edition under test: the page shows the Mac's face.
std::string hostOS() { return "mac"; }

Result<SymbolFn> openWebviewLibrary() {
  std::string first = libPath();
#ifdef TOLVI_WEBVIEW_LIB
  const char* names[] = {first.c_str(), TOLVI_WEBVIEW_LIB};
#else
  const char* names[] = {first.c_str()};
#endif
  void* handle = nullptr;
  for (const char* n : names)
    if ((handle = dlopen(n, RTLD_NOW | RTLD_LOCAL))) break;
  if (!handle) {
    const char* e = dlerror();
    return Error{"webview: " + std::string(e ? e : "library not loaded")};
  }
  // Never closed: the window's functions live in it until the process ends.
  return SymbolFn([handle](const char* name) { return dlsym(handle, name); });
}

void prepareWindow() {
#if defined(__APPLE__)
  setAppMenu();  // the app has finished launching inside create, so the bar stays ours
#endif
}

}  // namespace tolvi
