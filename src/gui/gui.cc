#include "gui/gui.h"

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "base/build_info.h"
#include "base/exit_codes.h"
#include "base/files.h"
#include "base/site.h"
#include "clean/clean.h"
#include "clean/restore.h"
#include "components/browsers.h"
#include "components/extensions.h"
#include "components/snapshot.h"
#include "core/update.h"
#include "install/install.h"
#include "lang/messages.h"
#include "sys/opener.h"
#include "sys/word.h"

namespace tolvi {
namespace {

using nlohmann::json;

// The messaging service's public web links; the page's Telegram buttons use them.
constexpr std::string_view kTelegramPrefix = "https://t.me/";

}  // namespace

Tasks::~Tasks() {
  for (auto& t : tasks_) {
    if (!t.thread.joinable()) continue;
    if (t.thread.get_id() == std::this_thread::get_id()) t.thread.detach();
    else t.thread.join();
  }
}

Status Tasks::start(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mu_);
  // Finished ones are joined here at no wait, so that a long session does not pile them up.
  std::erase_if(tasks_, [](Task& t) {
    if (!t.over->load()) return false;
    t.thread.join();
    return true;
  });
  auto over = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([fn = std::move(fn), over]() mutable {
      fn();
      fn = nullptr;  // what it holds goes before the task counts as over
      over->store(true);
    });
    tasks_.push_back({std::move(thread), std::move(over)});
  } catch (const std::system_error& e) {
    return Error{e.what()};
  }
  return std::nullopt;
}

void Tasks::joinAll() {
  std::vector<Task> all;
  {
    std::lock_guard<std::mutex> lock(mu_);
    all.swap(tasks_);
  }
  for (auto& t : all) {
    if (t.thread.get_id() == std::this_thread::get_id()) t.thread.detach();
    else if (t.thread.joinable()) t.thread.join();
  }
}

void LineWriter::write(std::string_view s) {
  buf_.append(s);
  for (size_t nl; (nl = buf_.find('\n')) != std::string::npos;) {
    std::string line = buf_.substr(0, nl);
    buf_.erase(0, nl + 1);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    send_(line);
  }
}

void to_json(json& j, const UiInfo& i) {
  j = json{{"version", i.version}, {"built", i.built}, {"os", i.os},       {"lang", i.lang},
           {"offline", i.offline}, {"site", i.site},   {"name", i.name}, {"nameL", i.nameL}};
  if (!i.autorun.empty()) j["autorun"] = i.autorun;
  if (!i.screen.empty()) j["screen"] = i.screen;
  if (!i.theme.empty()) j["theme"] = i.theme;
  j["quit"] = i.quit;
}


UiInfo Gui::info() const {
  UiInfo i;
  i.version = kVersion;
  i.built = kBuildDate;
  i.os = hostOS();
  i.lang = scriptCode();
  i.offline = s_.payload != nullptr;
  i.site = s_.site;
  i.name = kName;
  i.nameL = kNameLatin;
  i.autorun = m_.getenv("TOLVI_AUTORUN");
  i.screen = m_.getenv("TOLVI_SCREEN");
  i.theme = m_.getenv("TOLVI_THEME");
  i.quit = T("quitKeys");
  return i;
}

json Gui::state() const { return snapshotNow(s_); }

Setup Gui::copyShared() {
  std::lock_guard<std::mutex> lock(mu_);
  return s_;
}

void Gui::check() {
  // Copied here, on the window's thread, so no task reads the record after the window is gone.
  Setup c = copyShared();
  (void)tasks_.start([self = shared_from_this(), c = std::move(c)] {
    // The two questions side by side, each within its own deadline.
    std::string setup;
    std::thread asker;
    try {
      asker = std::thread([&setup, &c] { setup = newerSetup(c, std::chrono::seconds(3)); });
    } catch (const std::system_error&) {
      setup = newerSetup(c, std::chrono::seconds(3));
    }
    std::string word = latestManifest(c);
    if (asker.joinable()) asker.join();
    self->emit({{"type", "latest"}, {"word", word}, {"setup", setup}});
  });
}

void Gui::preview() {
  Setup c = copyShared();
  (void)tasks_.start([self = shared_from_this(), c = std::move(c)]() mutable {
    auto text = std::make_shared<StringWriter>();
    c.out = text;
    clean(c, true, nullptr);
    self->emit({{"type", "preview"}, {"text", text->text()}});
  });
}

void Gui::restorePreview() {
  Setup c = copyShared();
  (void)tasks_.start([self = shared_from_this(), c = std::move(c)]() mutable {
    auto text = std::make_shared<StringWriter>();
    c.out = text;
    // The folder this window's repair made; without one (TOLVI_AUTORUN) the newest.
    restoreBackup(c, c.lastBackup, true, {});
    self->emit({{"type", "restorePreview"}, {"text", text->text()}});
  });
}

Status Gui::run(const std::string& action, const std::vector<std::string>& ids) {
  std::lock_guard<std::mutex> lock(mu_);
  if (busy_) return Error{"busy", ErrKind::busy};
  busy_ = true;
  ans_.drain();  // a stale answer must not answer the next question
  wg_.add();
  Setup c = s_;
  Status err = tasks_.start([self = shared_from_this(), c = std::move(c), action, ids]() mutable {
    self->operate(std::move(c), action, ids);
    self->wg_.done();
  });
  if (err) {
    busy_ = false;
    wg_.done();
  }
  return err;
}

void Gui::operate(Setup c, const std::string& action, const std::vector<std::string>& ids) {
  auto self = shared_from_this();
  c.out = std::make_shared<LineWriter>(
      [self](const std::string& line) { self->emit({{"type", "log"}, {"text", line}}); });
  c.sel = ids;
  std::string from = std::move(c.lastBackup);  // what "restore" puts back
  c.lastBackup.clear();
  c.step = [self](int n, int total, const std::string& text) {
    self->emit({{"type", "step"}, {"n", n}, {"total", total}, {"text", text}});
  };
  int code = kExitBadCommand;
  if (action == "install" || action == "update") code = freshInstall(c, ids, waitFn());
  else if (action == "clean") code = clean(c, false, waitFn());
  else if (action == "uninstall") code = uninstallSel(c, ids);
  else if (action == "restore") code = restoreBackup(c, from, false, waitFn());
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A failed or cancelled restore leaves its folder in the Trash, to try again.
    s_.lastBackup = action == "restore" && code != kExitDone ? from : c.lastBackup;
    busy_ = false;
  }
  emit({{"type", "done"}, {"action", action}, {"code", code}, {"backup", c.lastBackup}});
}

WaitFn Gui::waitFn() {
  return [self = shared_from_this(), wordRunning = m_.wordRunning] {
    for (;;) {
      if (!wordRunning()) return true;
      if (self->closing_) return false;
      self->emit({{"type", "wordOpen"}});
      // A "go on" that crossed the window's closing must not ask again: nobody would answer.
      if (!self->ans_.take() || self->closing_) return false;
    }
  };
}

void Gui::open(const std::string& url) const {
  const std::string& site = s_.site;
  bool ok = url == site || url.starts_with(site + "/") || url.starts_with(kTelegramPrefix) ||
            url.starts_with("mailto:");
  if (ok) openURL(m_, url);
}

void Gui::reveal(const std::string& what) {
  if (what == "ext" || what == "ffext") {
    revealPath(m_, extDir(m_.home, what));
  } else if (what == "backup") {
    std::string dir;
    {
      std::lock_guard<std::mutex> lock(mu_);
      dir = s_.lastBackup;
    }
    if (!dir.empty()) revealPath(m_, dir);
  }
}

void Gui::emit(const Event& e) {
  std::string text = e.dump(-1, ' ', false, json::error_handler_t::replace);
  if (debug_) {
    (void)writeFd(2, text + "\n", "stderr");
  }
  std::string script = "window.tolviEvent && tolviEvent(" + text + ")";
  std::lock_guard<std::mutex> lock(viewMu_);
  if (closed_) return;
  View* w = &w_;
  w_.dispatch([w, script = std::move(script)] { w->eval(script); });
}

void Gui::bindAll() {
  // The library reports a failed bind only for a name bound twice; nothing to do then.
  // For bench/window alone: TOLVI_BENCH_EXIT makes the page's first call end the program there.
  bool benchExit = !m_.getenv("TOLVI_BENCH_EXIT").empty();
  auto bind = [&](const char* name, BindFn fn) {
    if (benchExit) fn = [](const json&) -> Result<json> { std::_Exit(kExitDone); };
    (void)w_.bind(name, std::move(fn));
  };
  bind("tolviInfo", typed<>([this] { return Result<json>(json(info())); }));
  bind("tolviState", typed<>([this] { return Result<json>(state()); }));
  bind("tolviCheck", typed<>([this] { check(); }));
  bind("tolviPreview", typed<>([this] { preview(); }));
  bind("tolviRun", typed<std::string, std::vector<std::string>>(
                       [this](const std::string& action, const std::vector<std::string>& ids) {
                         Status err = run(action, ids);
                         return err ? Result<json>(*err) : Result<json>(json(nullptr));
                       }));
  bind("tolviAnswer", typed<bool>([this](bool goOn) { answer(goOn); }));
  bind("tolviLang", typed<std::string>([this](const std::string& code) { setLang(code, m_); }));
  bind("tolviOpen", typed<std::string>([this](const std::string& url) { open(url); }));
  bind("tolviExtPage", typed<std::string>([this](const std::string& id) { openExtPage(m_, id); }));
  bind("tolviReveal", typed<std::string>([this](const std::string& what) { reveal(what); }));
  bind("tolviQuit", typed<>([this] { w_.terminate(); }));
  bind("tolviRestorePreview", typed<>([this] { restorePreview(); }));
}

void Gui::loop() {
  w_.setHtml(page());
  w_.run();
}

void Gui::shutdown() {
  closing_ = true;
  ans_.offer(false);
  wg_.wait();
  {
    std::lock_guard<std::mutex> lock(viewMu_);
    if (!closed_) {
      closed_ = true;
      w_.destroy();
    }
  }
  // The window is gone at once; a check or a preview still under way sends
  // nowhere now, and is waited for before the program may end.
  tasks_.joinAll();
}

int runWindow(Setup& s, View& w) {
  auto g = std::make_shared<Gui>(s, w);
  struct Closer {
    Gui& g;
    ~Closer() { g.shutdown(); }  // on every way out, also an exception from the loop
  } closer{*g};
  g->bindAll();
  g->loop();
  return kExitDone;
}

int runGUI(Setup& s, Error* whyNot) {
  auto w = newView();
  if (!w) {
    if (whyNot) *whyNot = w.error();
    return -1;
  }
  return runWindow(s, **w);
}

}  // namespace tolvi
