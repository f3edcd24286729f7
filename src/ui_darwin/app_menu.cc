// The menu bar through the Objective-C runtime, the way the webview library
// itself reaches AppKit: classes and selectors by name, messages through
// objc_msgSend. The runtime is opened from the system, so the executable
// links nothing new.
#include "ui_darwin/app_menu.h"

#if defined(__APPLE__)
#include <dlfcn.h>

#include <string>

#include "base/site.h"
#include "lang/messages.h"

namespace tolvi {
namespace {

using Id = void*;
using Sel = void*;

struct Runtime {
  Id (*getClass)(const char*) = nullptr;
  Sel (*sel)(const char*) = nullptr;
  void* msgSend = nullptr;  // cast to each message's exact type before the call
  void* (*poolPush)() = nullptr;
  void (*poolPop)(void*) = nullptr;

  // objc_msgSend has no prototype of its own: it must be called through a
  // pointer of the message's real argument types (arm64 passes them unlike varargs).
  template <class R = Id, class... A>
  R send(Id self, const char* selector, A... args) const {
    return reinterpret_cast<R (*)(Id, Sel, A...)>(msgSend)(self, sel(selector), args...);
  }
  Id str(const std::string& s) const {
    return send(getClass("NSString"), "stringWithUTF8String:", s.c_str());
  }
  Id newMenu(const std::string& title) const {
    return send(send(getClass("NSMenu"), "alloc"), "initWithTitle:", str(title));
  }
  // An item whose target stays nil, so the action goes to the first responder.
  void add(Id menu, const std::string& title, const char* action, const char* key) const {
    send(menu, "addItemWithTitle:action:keyEquivalent:", str(title), sel(action), str(key));
  }
  // A top-level item of the bar that opens submenu.
  void attach(Id bar, Id submenu) const {
    Id item = send(send(getClass("NSMenuItem"), "alloc"), "init");
    send<void>(item, "setSubmenu:", submenu);
    send<void>(bar, "addItem:", item);
  }
};

bool load(Runtime& rt) {
  void* lib = dlopen("/usr/lib/libobjc.A.dylib", RTLD_NOW | RTLD_GLOBAL);
  if (!lib) return false;
  rt.getClass = reinterpret_cast<Id (*)(const char*)>(dlsym(lib, "objc_getClass"));
  rt.sel = reinterpret_cast<Sel (*)(const char*)>(dlsym(lib, "sel_registerName"));
  rt.msgSend = dlsym(lib, "objc_msgSend");
  rt.poolPush = reinterpret_cast<void* (*)()>(dlsym(lib, "objc_autoreleasePoolPush"));
  rt.poolPop = reinterpret_cast<void (*)(void*)>(dlsym(lib, "objc_autoreleasePoolPop"));
  return rt.getClass && rt.sel && rt.msgSend && rt.poolPush && rt.poolPop &&
         rt.getClass("NSApplication") && rt.getClass("NSMenu");
}

}  // namespace

void setAppMenu() {
  Runtime rt;
  if (!load(rt)) return;
  // The titles are autoreleased strings; outside the event loop no pool would take them.
  void* pool = rt.poolPush();
  Id app = rt.send(rt.getClass("NSApplication"), "sharedApplication");
  Id bar = rt.newMenu("");

  // The first menu is the application menu; macOS titles it with the app's name.
  Id appMenu = rt.newMenu(kNameLatin);
  rt.add(appMenu, T("menuQuit"), "terminate:", "q");
  rt.attach(bar, appMenu);

  Id edit = rt.newMenu(T("menuEdit"));
  rt.add(edit, T("menuUndo"), "undo:", "z");
  rt.add(edit, T("menuRedo"), "redo:", "Z");  // upper case: ⇧⌘Z
  rt.send<void>(edit, "addItem:", rt.send(rt.getClass("NSMenuItem"), "separatorItem"));
  rt.add(edit, T("menuCut"), "cut:", "x");
  rt.add(edit, T("menuCopy"), "copy:", "c");
  rt.add(edit, T("menuPaste"), "paste:", "v");
  rt.add(edit, T("menuSelectAll"), "selectAll:", "a");
  rt.attach(bar, edit);

  rt.send<void>(app, "setMainMenu:", bar);
  rt.poolPop(pool);
}

}  // namespace tolvi
#endif
