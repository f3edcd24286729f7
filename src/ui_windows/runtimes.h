// The checks behind the Windows window's runtime errors, apart for the tests.
#pragma once

#include <string>

namespace tolvi {

// Whether pv, the version the WebView2 updater records, means an installed
// runtime: not empty and not "0.0.0.0" (what an uninstall leaves).
bool webView2Installed(const std::wstring& pv);

}  // namespace tolvi
