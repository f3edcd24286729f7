// The window as its controller sees it: a page, named functions the page can
// call, scripts run in it, and its event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace tolvi {

// A bound function: given the call's decoded argument array, a JSON result
// that resolves the page's promise, or an error whose text rejects it.
using BindFn = std::function<Result<nlohmann::json>(const nlohmann::json& args)>;

// Unless stated otherwise, an operation may be called only on the window's
// thread, which is the thread that created the window and runs run.
class View {
 public:
  virtual ~View() = default;
  // Makes fn callable from the page as window.<name>; before run. fn runs on
  // the window's thread.
  virtual Status bind(const std::string& name, BindFn fn) = 0;
  // Closes the window and frees it; after run has returned, once.
  virtual void destroy() = 0;
  // Runs fn on the window's thread soon. Any thread may call it.
  virtual void dispatch(std::function<void()> fn) = 0;
  // Evaluates script in the page; its result is ignored.
  virtual void eval(const std::string& script) = 0;
  // The event loop; returns when the window is closed or terminate was called.
  virtual void run() = 0;
  virtual void setHtml(const std::string& html) = 0;
  // Makes run return. Any thread may call it.
  virtual void terminate() = 0;
};

// The system as the page tells it apart: "mac" or "windows" (the quit keys
// shown in its hints are the message quitKeys).
std::string hostOS();

// The native window: the webview library, loaded now, with the title, the
// fixed size and no developer tools. An error when the library cannot be
// loaded or no window can be made (no display); ErrKind::noVcRuntime or
// ErrKind::noWebView2 when a runtime the library needs is missing.
Result<std::unique_ptr<View>> newView();

}  // namespace tolvi
