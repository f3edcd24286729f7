// The browsers the extensions are for: where each is installed and which
// page of its own lists the extensions.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/machine.h"

namespace tolvi {

struct Browser {
  std::string_view id;    // component id: "chrome", "edge", "firefox"
  std::string_view app;   // application bundle name
  std::string_view exe;   // the program's name in its App Paths entry (Windows)
  std::string_view page;  // the browser's extension-management page
  std::string_view kind;  // the extension kind it loads
};

inline constexpr std::array<Browser, 3> browsers{{
    {"chrome", "Google Chrome.app", "chrome.exe", "chrome://extensions/", "ext"},
    {"edge", "Microsoft Edge.app", "msedge.exe", "edge://extensions/", "ext"},
    {"firefox", "Firefox.app", "firefox.exe", "about:debugging#/runtime/this-firefox", "ffext"},
}};

// The first row whose id equals id exactly, or nullptr.
const Browser* browserByID(std::string_view id);
// The installed browser (findApp); empty when there is none.
std::string browserApp(const Browser& b, const Machine& m);
bool browserFound(const Browser& b, const Machine& m);

// Opens the browser's own extension page in exactly that browser; does
// nothing for an unknown id or a browser that is not installed.
void openExtPage(const Machine& m, std::string_view id);

}  // namespace tolvi
