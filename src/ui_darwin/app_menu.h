// The Mac menu bar of the window: without it a webview app has no Quit and
// no Edit menu, so ⌘Q, ⌘C and ⌘V do nothing.
#pragma once

namespace tolvi {

#if defined(__APPLE__)
// Sets the application menu (Quit) and an Edit menu whose items go to the
// first responder, the page, with titles in the current script. Once, on the
// main thread, after the window exists; silently nothing when the
// Objective-C runtime cannot be reached.
void setAppMenu();
#endif

}  // namespace tolvi
