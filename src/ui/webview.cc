// The window over the webview library's C interface, loaded at run time so
// that the program starts (and falls back to the menu) without it. Where the
// library lives and what the system adds come from the platform's part
// (ui/webview_lib.h).
#include <map>
#include <string>

#include "base/site.h"
#include "ui/view.h"
#include "ui/webview_lib.h"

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

template <class Fn>
void get(const SymbolFn& sym, Fn& fn, const char* name, bool& ok) {
  fn = reinterpret_cast<Fn>(sym(name));
  ok = ok && fn;
}

// Loaded once; the error is kept for every later call.
const Result<const Api*>& api() {
  static const Result<const Api*> loaded = []() -> Result<const Api*> {
    Result<SymbolFn> lib = openWebviewLibrary();
    if (!lib) return lib.error();
    static Api a;
    bool ok = true;
    const SymbolFn& s = *lib;
    get(s, a.create, "webview_create", ok);
    get(s, a.destroy, "webview_destroy", ok);
    get(s, a.run, "webview_run", ok);
    get(s, a.terminate, "webview_terminate", ok);
    get(s, a.dispatch, "webview_dispatch", ok);
    get(s, a.setTitle, "webview_set_title", ok);
    get(s, a.setSize, "webview_set_size", ok);
    get(s, a.setHtml, "webview_set_html", ok);
    get(s, a.eval, "webview_eval", ok);
    get(s, a.bind, "webview_bind", ok);
    get(s, a.ret, "webview_return", ok);
    if (!ok) return Error{"webview: the library lacks a function it should have"};
    return static_cast<const Api*>(&a);
  }();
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
  const Result<const Api*>& loaded = api();
  if (!loaded) return loaded.error();
  const Api* a = *loaded;
  webview_t w = a->create(0, nullptr);
  if (!w) return Error{"webview: no window can be made (no display?)"};
  a->setTitle(w, kName);
  a->setSize(w, 760, 680, kHintFixed);
  prepareWindow();
  return std::unique_ptr<View>(new WebView(*a, w));
}

}  // namespace tolvi
