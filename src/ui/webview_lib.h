// What a platform part of the window supplies to the portable window
// (ui/webview.cc): the webview library, opened where that system keeps it,
// and what the system needs once the window exists.
#pragma once

#include <functional>

#include "base/result.h"

namespace tolvi {

// Looks up a function of the opened library by name; nullptr when it has none.
using SymbolFn = std::function<void*(const char* name)>;

// Opens the webview library, once per call; an error when it or what it needs
// cannot be had. ErrKind::noVcRuntime and ErrKind::noWebView2 name a missing
// runtime the user can install.
Result<SymbolFn> openWebviewLibrary();

// Called once the window exists, before its page is set (the Mac's menu bar).
void prepareWindow();

}  // namespace tolvi
