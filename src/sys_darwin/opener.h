// The browsers the extensions are for, and the small calls that hand a page,
// an address or a folder to the system's opener (/usr/bin/open).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvi {

struct Browser {
  std::string_view id;    // component id: "chrome", "edge", "firefox"
  std::string_view app;   // application bundle name
  std::string_view page;  // the browser's extension-management page
  std::string_view kind;  // the extension kind it loads
};

inline constexpr std::array<Browser, 3> browsers{{
    {"chrome", "Google Chrome.app", "chrome://extensions/", "ext"},
    {"edge", "Microsoft Edge.app", "edge://extensions/", "ext"},
    {"firefox", "Firefox.app", "about:debugging#/runtime/this-firefox", "ffext"},
}};

// The first row whose id equals id exactly, or nullptr.
const Browser* browserByID(std::string_view id);
// /Applications/<app> or else home/Applications/<app>, whichever exists
// first; empty when neither does.
std::string browserApp(const Browser& b);
bool browserFound(const Browser& b);

// Opens the browser's own extension page in exactly that browser; does
// nothing for an unknown id or a browser that is not installed.
void openExtPage(std::string_view id);
// Hands url to the system's opener.
void openURL(const std::string& url);
// Shows path selected in Finder.
void revealPath(const std::string& path);

// Starts /usr/bin/open with args (without the program name), never through a
// shell and without waiting; failures are ignored. Tests replace it.
extern std::function<void(const std::vector<std::string>& args)> startOpener;

}  // namespace tolvi
