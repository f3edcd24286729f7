// The window over the webview library's C interface, loaded at run time so
// that the program starts (and falls back to the menu) without it.
#include <unistd.h>

#include <climits>
#include <map>
#include <string>

#include "base_darwin/dynlib.h"
#include "base/site.h"
#include "ui_darwin/app_menu.h"
#include "ui/view.h"

namespace tolvi {
namespace {

using webview_t = void*;
using DispatchCb = void (*)(webview_t, void*);
using BindCb = void (*)(const char* id, const char* req, void* arg);

// The few functions used, as the library declares them (0.12).
struct Api {
  webview_t (*create)(int debug, void* window);
  int (*destroy)(webview_t);
  int (*run)(webview_t);
  int (*terminate)(webview_t);
  int (*dispatch)(webview_t, DispatchCb, void*);
  int (*setTitle)(webview_t, const char*);
  int (*setSize)(webview_t, int, int, int);
  int (*setHtml)(webview_t, const char*);
  int (*eval)(webview_t, const char*);
  int (*bind)(webview_t, const char*, BindCb, void*);
  int (*ret)(webview_t, const char* id, int status, const char* result);
};
constexpr int kHintFixed = 3;  // WEBVIEW_HINT_FIXED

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

// Loaded once; nullptr (with why set) when the library or a function is missing.
const Api* api(std::string& why) {
  static std::string err;
  static const Api* loaded = [] () -> const Api* {
    std::string first = libPath();
#ifdef TOLVI_WEBVIEW_LIB
    DynLib lib({first.c_str(), TOLVI_WEBVIEW_LIB});
#else
    DynLib lib({first.c_str()});
#endif
    static Api a;
    lib.get(a.create, "webview_create");
    lib.get(a.destroy, "webview_destroy");
    lib.get(a.run, "webview_run");
    lib.get(a.terminate, "webview_terminate");
    lib.get(a.dispatch, "webview_dispatch");
    lib.get(a.setTitle, "webview_set_title");
    lib.get(a.setSize, "webview_set_size");
    lib.get(a.setHtml, "webview_set_html");
    lib.get(a.eval, "webview_eval");
    lib.get(a.bind, "webview_bind");
    lib.get(a.ret, "webview_return");
    if (lib.ok()) return &a;
    const char* e = dlerror();
    err = "webview: " + std::string(e ? e : "library not loaded");
    return nullptr;
  }();
  why = err;
  return loaded;
}

// Never throws: a text that is not UTF-8 is sent with replacement characters.
std::string dumpJSON(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class WebView : public View {
 public:
  WebView(const Api& a, webview_t w) : a_(a), w_(w) {}
  ~WebView() override { destroy(); }

  Status bind(const std::string& name, BindFn fn) override {
    auto& b = bound_[name];
    b = {this, std::move(fn)};
    if (a_.bind(w_, name.c_str(), &WebView::call, &b) != 0) return Error{"webview: bind " + name};
    return std::nullopt;
  }
  void destroy() override {
    if (!w_) return;
    a_.destroy(w_);
    w_ = nullptr;
  }
  void dispatch(std::function<void()> fn) override {
    auto* heap = new std::function<void()>(std::move(fn));
    if (a_.dispatch(w_, &WebView::dispatched, heap) != 0) delete heap;
  }
  void eval(const std::string& script) override { a_.eval(w_, script.c_str()); }
  void run() override { a_.run(w_); }
  void setHtml(const std::string& html) override { a_.setHtml(w_, html.c_str()); }
  void terminate() override { a_.terminate(w_); }

 private:
  struct Bound {
    WebView* self = nullptr;
    BindFn fn;
  };

  static void dispatched(webview_t, void* arg) {
    auto* fn = static_cast<std::function<void()>*>(arg);
    try {
      (*fn)();
    } catch (...) {
      // Nothing may unwind through the library's C frames.
    }
    delete fn;
  }

  // The library hands over the call's arguments as a JSON array text.
  static void call(const char* id, const char* req, void* arg) {
    auto* b = static_cast<Bound*>(arg);
    Result<nlohmann::json> r = Error{"bad arguments"};
    try {
      auto args = nlohmann::json::parse(req ? req : "", nullptr, false);
      if (args.is_array()) r = b->fn(args);
    } catch (const std::exception& e) {
      r = Error{e.what()};
    } catch (...) {
      r = Error{"failed"};
    }
    std::string text = r ? dumpJSON(*r) : dumpJSON(r.error().text);
    b->self->a_.ret(b->self->w_, id, r ? 0 : 1, text.c_str());
  }

  const Api& a_;
  webview_t w_;
  std::map<std::string, Bound> bound_;  // stable addresses, handed to the library
};

}  // namespace

Result<std::unique_ptr<View>> newView() {
  std::string why;
  const Api* a = api(why);
  if (!a) return Error{why};
  webview_t w = a->create(0, nullptr);
  if (!w) return Error{"webview: no window can be made (no display?)"};
  a->setTitle(w, kName);
  a->setSize(w, 760, 680, kHintFixed);
#if defined(__APPLE__)
  setAppMenu();  // the app has finished launching inside create, so the bar stays ours
#endif
  return std::unique_ptr<View>(new WebView(*a, w));
}

}  // namespace tolvi
