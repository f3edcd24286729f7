// The window controller: the page's bound functions, the operations they
// start on background tasks, and the events those send back to the page.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/slot.h"
#include "core/setup.h"
#include "gui/page.h"
#include "ui/view.h"

namespace tolvi {

// The window's result once closed; negative when no window could be opened,
// with the reason (its kind names a missing runtime) in whyNot when given.
int runGUI(Setup& s, Error* whyNot = nullptr);
// The same over a view that already exists; it is destroyed on the way out.
int runWindow(Setup& s, View& w);

// What the page learns about the installer when it starts.
struct UiInfo {
  std::string version, built, os, lang;
  bool offline = false;
  std::string site, name, nameL;
  std::string autorun, screen, theme;  // left out of the JSON when empty
  std::string quit;
};
void to_json(nlohmann::json& j, const UiInfo& i);

// An event for the page: "type" and further strings or whole numbers.
using Event = nlohmann::json;

// The threads the controller starts. Each is joined: on the way, once it has
// finished, when the next one starts, and the rest by joinAll, so that no task
// still runs when the window's owner returns.
class Tasks {
 public:
  Tasks() = default;
  Tasks(const Tasks&) = delete;
  Tasks& operator=(const Tasks&) = delete;
  // Joins what is left; a task that drops the last hold on its owner
  // destroys this on its own thread, and that one thread is let go.
  ~Tasks();
  // Runs fn on a thread of its own; the error when none can be started.
  Status start(std::function<void()> fn);
  // Waits until every task started so far has ended.
  void joinAll();

 private:
  struct Task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> over;  // set once fn and all it held are gone
  };
  std::mutex mu_;
  std::vector<Task> tasks_;
};

// The output of an operation in the window: each complete line goes to
// sendLine without its line break and trailing carriage returns; a partial
// line waits for the write that completes it.
class LineWriter : public Writer {
 public:
  explicit LineWriter(std::function<void(const std::string&)> sendLine)
      : send_(std::move(sendLine)) {}
  void write(std::string_view s) override;

 private:
  std::function<void(const std::string&)> send_;
  std::string buf_;  // never holds a line break
};

class Gui : public std::enable_shared_from_this<Gui> {
 public:
  // s is the entry point's record: read here, and lastBackup written under mu.
  Gui(Setup& s, View& w)
      : s_(s), m_(s.machine), debug_(!m_.getenv("TOLVI_DEBUG").empty()), w_(w) {}

  // Binds the page's twelve functions, in the page's order.
  void bindAll();
  // Loads the page and runs the window until it is closed.
  void loop();
  // After the loop: cancels a pending Word question, waits for the running
  // operation, stops events, destroys the window, then waits for every task
  // still running (an update check, a repair preview). Safe to repeat.
  void shutdown();

  UiInfo info() const;
  nlohmann::json state() const;
  void check();
  void preview();
  // What putting back the folder of this window's last repair (none: the
  // newest) would do, as a "restorePreview" event.
  void restorePreview();
  // Starts an operation ("restore": puts the last repair's backup back); "busy" while one runs.
  Status run(const std::string& action, const std::vector<std::string>& ids);
  void answer(bool goOn) { ans_.offer(goOn); }
  void open(const std::string& url) const;
  void reveal(const std::string& what);
  // To the page through the window's thread; also to standard error with TOLVI_DEBUG.
  void emit(const Event& e);
  // Asks the page until Word is closed (true) or the user gives up (false).
  WaitFn waitFn();

 private:
  Setup copyShared();
  void operate(Setup c, const std::string& action, const std::vector<std::string>& ids);

  Setup& s_;
  const Machine m_;   // never written: any thread may ask it
  const bool debug_;  // events go to standard error too
  View& w_;
  std::mutex mu_;  // busy_ and s_.lastBackup
  bool busy_ = false;
  WaitGroup wg_;
  Slot<bool> ans_;
  std::atomic<bool> closing_{false};  // the window is gone: nobody can answer any more
  std::mutex viewMu_;                 // closed_ against a dispatch onto a destroyed window
  bool closed_ = false;
  Tasks tasks_;  // every thread started here: operations, checks, previews
};

}  // namespace tolvi
