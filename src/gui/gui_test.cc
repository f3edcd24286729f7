#include "gui/gui.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <regex>
#include <set>
#include <thread>

#include "base/test_env.h"
#include "clean/restore.h"
#include "components/extensions.h"
#include "lang/messages.h"
#include "sys/opener.h"
#include "sys/word.h"

namespace tolvi {
namespace {

using nlohmann::json;
using testing::TempDir;

// Generous: a loaded machine may be slow, but nothing here waits on purpose.
constexpr auto kDeadline = std::chrono::minutes(2);

// The window without a window: a loop that runs dispatched functions, and a
// record of every event the page would have seen.
class FakeView : public View {
 public:
  Status bind(const std::string& name, BindFn fn) override {
    names.push_back(name);
    fns_[name] = std::move(fn);
    return std::nullopt;
  }
  void destroy() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      destroyed++;
    }
    if (onDestroy) onDestroy();
  }
  // Holds back the controller's events while the gate is shut.
  void dispatch(std::function<void()> fn) override {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return gateOpen_; });
    if (destroyed) ADD_FAILURE() << "dispatch onto a destroyed window";
    queue_.push_back(std::move(fn));
    cv_.notify_all();
  }
  void eval(const std::string& script) override {
    const std::string head = "window.tolviEvent && tolviEvent(";
    ASSERT_EQ(script.rfind(head, 0), 0u) << script;
    ASSERT_EQ(script.back(), ')');
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(json::parse(script.substr(head.size(), script.size() - head.size() - 1)));
    cv_.notify_all();
  }
  void run() override {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return terminated_ || !queue_.empty() || !calls_.empty(); });
        if (terminated_) return;
        auto& q = calls_.empty() ? queue_ : calls_;
        fn = std::move(q.front());
        q.pop_front();
      }
      fn();
    }
  }
  void setHtml(const std::string& h) override { html = h; }
  void terminate() override {
    std::lock_guard<std::mutex> lock(mu_);
    terminated_ = true;
    cv_.notify_all();
  }

  // Calls a bound function on the window's thread, as the page does; an
  // error when the name is not bound or no answer comes.
  Result<json> call(const std::string& name, json args = json::array()) {
    auto p = std::make_shared<std::promise<Result<json>>>();
    auto f = p->get_future();
    {
      std::lock_guard<std::mutex> lock(mu_);
      calls_.push_back([this, p, name, args] {
        auto fn = fns_.find(name);
        p->set_value(fn == fns_.end() ? Result<json>(Error{"not bound: " + name}) : fn->second(args));
      });
      cv_.notify_all();
    }
    if (f.wait_for(kDeadline) != std::future_status::ready) return Error{"no answer from " + name};
    return f.get();
  }
  void gate(bool open) {
    std::lock_guard<std::mutex> lock(mu_);
    gateOpen_ = open;
    cv_.notify_all();
  }
  // Waits until count events of type have reached the page.
  bool waitFor(const std::string& type, size_t count = 1) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kDeadline, [&] { return countLocked(type) >= count; });
  }
  size_t count(const std::string& type) {
    std::lock_guard<std::mutex> lock(mu_);
    return countLocked(type);
  }
  std::vector<json> events() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }
  // Evaluates what was sent after the loop had ended, for the test to see.
  void flush() {
    std::deque<std::function<void()>> late;
    {
      std::lock_guard<std::mutex> lock(mu_);
      late.swap(queue_);
    }
    for (auto& fn : late) fn();
  }

  std::vector<std::string> names;
  std::string html;
  int destroyed = 0;
  std::function<void()> onDestroy;  // set before the window runs

 private:
  size_t countLocked(const std::string& type) {
    size_t n = 0;
    for (const auto& e : events_) n += e.value("type", "") == type;
    return n;
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, BindFn> fns_;
  std::deque<std::function<void()>> queue_, calls_;
  std::vector<json> events_;
  bool gateOpen_ = true, terminated_ = false;
};

// Word's state as the test says it is.
struct FakeWord {
  std::atomic<bool> running{false};
};

// What would be handed to /usr/bin/open.
struct OpenerSpy {
  std::vector<std::vector<std::string>> calls;
};

// A fake home, Word as the test says, an opener that only records, an
// environment the test fills, and the record the controller reads.
class GuiTest : public ::testing::Test {
 protected:
  GuiTest() : s_(newSetup("", out_, machine())) { s_.site = "https://tolvimar.uz"; }

  Machine machine() {
    Machine m = testing::testMachine(home_.path());
    m.wordRunning = [this] { return word_.running.load(); };
    m.open = [this](const std::vector<std::string>& args) { opener_.calls.push_back(args); };
    m.env = [this](std::string_view name) {
      std::lock_guard lock(envMu_);
      auto it = env_.find(std::string(name));
      return it == env_.end() ? std::string() : it->second;
    };
    return m;
  }
  void setEnv(std::map<std::string, std::string> vars) {
    std::lock_guard lock(envMu_);
    env_ = std::move(vars);
  }
  // The spy with nothing recorded yet.
  OpenerSpy& opener() {
    opener_.calls.clear();
    return opener_;
  }

  TempDir home_;
  std::shared_ptr<StringWriter> out_ = std::make_shared<StringWriter>();
  FakeWord word_;
  OpenerSpy opener_;
  std::mutex envMu_;
  std::map<std::string, std::string> env_;
  tolvi::Setup s_;
};

// runWindow on a thread of its own, standing in for the main thread.
class WindowTest : public GuiTest {
 protected:
  WindowTest() { main_ = std::thread([this] { rc_ = runWindow(s_, view_); }); }
  ~WindowTest() override { quit(); }
  void quit() {
    if (!main_.joinable()) return;
    view_.terminate();
    main_.join();
  }
  json done(size_t k = 0) {
    std::vector<json> all;
    for (const auto& e : view_.events())
      if (e["type"] == "done") all.push_back(e);
    return k < all.size() ? all[k] : json();
  }

  FakeView view_;
  std::thread main_;
  int rc_ = -1;
};

// The installer's functions the page calls: through its call and fire
// helpers, or as window.tolvi… that it does not define itself.
std::set<std::string> pageCalls(const std::string& html) {
  static const std::regex helper(R"((?:call|fire)\(\s*'(tolvi\w+)')");
  static const std::regex global(R"(window\.(tolvi\w+))");
  static const std::regex own(R"(window\.(tolvi\w+)\s*=(?!=))");
  std::set<std::string> names, defined;
  for (std::sregex_iterator m(html.begin(), html.end(), helper), end; m != end; ++m) names.insert((*m)[1]);
  for (std::sregex_iterator m(html.begin(), html.end(), global), end; m != end; ++m) names.insert((*m)[1]);
  for (std::sregex_iterator m(html.begin(), html.end(), own), end; m != end; ++m) defined.insert((*m)[1]);
  for (const auto& n : defined) names.erase(n);
  return names;
}

// Whatever the page calls is bound, and every bound function answers each
// call, with arguments of the shapes the page passes or not: a value, or an
// error with a text, never silence. The page is loaded and the quit ends the loop.
TEST_F(WindowTest, EveryFunctionThePageCallsIsBoundAndAnswers) {
  OpenerSpy opener;
  // Answered once the window's thread has bound the functions and loaded the page.
  view_.call("tolviInfo");
  const std::set<std::string> called = pageCalls(page());
  ASSERT_TRUE(called.count("tolviRun")) << "the scan of the page found no calls";
  std::set<std::string> bound(view_.names.begin(), view_.names.end());
  for (const auto& name : called) EXPECT_TRUE(bound.count(name)) << "the page calls " << name << ", not bound";

  // The quit ends the loop: it goes last, and its call without arguments last of all.
  std::vector<std::string> order(bound.begin(), bound.end());
  std::stable_partition(order.begin(), order.end(), [](const std::string& n) { return n != "tolviQuit"; });
  const std::vector<json> shapes = {{""}, {false}, {"", json::array()}, {nullptr}, json::array()};
  for (const auto& name : order) {
    bool taken = false;
    for (const auto& args : shapes) {
      auto r = view_.call(name, args);
      // A function that never returns holds the window's thread: nothing after it can run.
      ASSERT_TRUE(r || !r.error().text.starts_with("no answer")) << name << args.dump();
      if (r) {
        taken = true;
      } else {
        EXPECT_NE(r.error().text, "") << name << args.dump();
      }
    }
    EXPECT_TRUE(taken) << name << " took none of the page's calls";
  }
  quit();
  setLang("uz");  // tolviLang("") left the script to the system
  EXPECT_EQ(view_.html, page());
  EXPECT_EQ(view_.destroyed, 1);
  EXPECT_EQ(rc_, 0);
}

TEST_F(WindowTest, SecondRunWhileBusyIsRefusedAndOneDoneFollows) {
  view_.gate(false);  // the first operation stalls on its first event
  EXPECT_TRUE(view_.call("tolviRun", {"install", {"word"}}));
  auto second = view_.call("tolviRun", {"uninstall", json::array()});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, ErrKind::busy) << second.error().text;
  view_.gate(true);
  ASSERT_TRUE(view_.waitFor("done"));
  EXPECT_EQ(done()["action"], "install");
  quit();
  view_.flush();
  EXPECT_EQ(view_.count("done"), 1u);
}

TEST_F(WindowTest, ClosingDuringAnOperationWaitsForItsEnd) {
  view_.gate(false);
  ASSERT_TRUE(view_.call("tolviRun", {"uninstall", json::array()}));
  view_.call("tolviQuit");
  // The loop has ended; the window stays until the stalled operation is through.
  view_.gate(true);
  main_.join();
  view_.flush();
  EXPECT_EQ(done()["action"], "uninstall");
  EXPECT_EQ(view_.destroyed, 1);
}

TEST_F(WindowTest, UnknownActionEndsWithCodeThreeAndClearsTheBackup) {
  s_.lastBackup = "/tmp/an-earlier-backup";
  OpenerSpy& opener = this->opener();
  view_.call("tolviReveal", {"backup"});
  ASSERT_TRUE(view_.call("tolviRun", {"format", json::array()}));
  ASSERT_TRUE(view_.waitFor("done"));
  EXPECT_EQ(done(), (json{{"type", "done"}, {"action", "format"}, {"code", 3}, {"backup", ""}}));
  view_.call("tolviReveal", {"backup"});  // this run made no backup
  ASSERT_TRUE(view_.call("tolviRun", {"format", json::array()}));  // no longer busy
  ASSERT_TRUE(view_.waitFor("done", 2));
  EXPECT_EQ(opener.calls, (std::vector<std::vector<std::string>>{{"-R", "/tmp/an-earlier-backup"}}));
  EXPECT_EQ(view_.count("log"), 0u);
}

TEST_F(WindowTest, ClosingWhileTheWordQuestionWaitsCancelsTheRepair) {
  testing::AsUser user(home_.path());
  word_.running = true;
  ASSERT_TRUE(view_.call("tolviRun", {"clean", {"word", "font"}}));
  ASSERT_TRUE(view_.waitFor("wordOpen"));
  view_.call("tolviQuit");
  main_.join();
  view_.flush();
  EXPECT_EQ(done()["action"], "clean");
  EXPECT_EQ(done()["code"], 1);
  std::vector<std::string> lines;
  for (const auto& e : view_.events())
    if (e["type"] == "log") lines.push_back(e["text"]);
  EXPECT_NE(std::find(lines.begin(), lines.end(), T("cleanCancel")), lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_FALSE(std::filesystem::exists(addinPath(home_.path())));
}

TEST_F(WindowTest, ArgumentsOfTheWrongKindAreRejected) {
  OpenerSpy& opener = this->opener();
  for (auto [name, args] : std::vector<std::pair<std::string, json>>{
           {"tolviRun", {"install"}},
           {"tolviRun", {"install", {1, 2}}},
           {"tolviOpen", json::array()},
           {"tolviReveal", {5}},
           {"tolviAnswer", {"yes"}},
           {"tolviInfo", {1}}}) {
    auto r = view_.call(name, args);
    EXPECT_FALSE(r) << name << args.dump();
  }
  EXPECT_TRUE(opener.calls.empty());
  EXPECT_EQ(view_.count("done"), 0u);
}

TEST_F(WindowTest, OpensOnlyAllowedAddresses) {
  OpenerSpy& opener = this->opener();
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://tolvimar.uz", true},
      {"https://tolvimar.uz/install.html#fix", true},
      {"https://t.me/tolvimar", true},
      {"mailto:yordam@tolvimar.uz", true},
      {"https://tolvimar.uz.evil.example/", false},
      {"https://tolvimar.uz@evil.example/", false},
      {"http://tolvimar.uz/", false},
      {"https://example.com/", false},
      {"file:///etc/passwd", false},
      {"-a Calculator", false},
      {"", false},
  };
  std::vector<std::vector<std::string>> want;
  for (const auto& [url, ok] : cases) {
    EXPECT_TRUE(view_.call("tolviOpen", {url}));
    if (ok) want.push_back({url});
  }
  EXPECT_EQ(opener.calls, want);
}

TEST_F(WindowTest, RevealsTheThreeFoldersOnly) {
  OpenerSpy& opener = this->opener();
  for (const char* what : {"ext", "ffext", "backup", "home", "../ext", ""})
    view_.call("tolviReveal", {what});
  s_.lastBackup = home_ / ".Trash/TolviUz-backup";
  view_.call("tolviReveal", {"backup"});
  EXPECT_EQ(opener.calls, (std::vector<std::vector<std::string>>{
                              {"-R", extDir(home_.path(), "ext")},
                              {"-R", extDir(home_.path(), "ffext")},
                              {"-R", home_ / ".Trash/TolviUz-backup"}}));
}

TEST_F(WindowTest, InfoPassesTheEnvironmentThrough) {
  setEnv({{"TOLVI_SCREEN", "pick"}, {"TOLVI_THEME", "<dark>"}, {"TOLVI_AUTORUN", ""}});
  auto info = view_.call("tolviInfo");
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["screen"], "pick");
  EXPECT_EQ((*info)["theme"], "<dark>");
  EXPECT_FALSE(info->contains("autorun"));
  EXPECT_EQ((*info)["name"], "Толвимар");
  EXPECT_EQ((*info)["nameL"], "Tolvimar");
  EXPECT_EQ((*info)["os"], "mac");
  EXPECT_EQ((*info)["quit"], "Cmd+Q");
  EXPECT_EQ((*info)["site"], "https://tolvimar.uz");
  EXPECT_EQ((*info)["offline"], true);
  auto state = view_.call("tolviState");
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["comps"].size(), 5u);
}

TEST_F(WindowTest, CheckAndPreviewEachSendOneEvent) {
  view_.call("tolviCheck");
  view_.call("tolviPreview");
  ASSERT_TRUE(view_.waitFor("latest"));
  ASSERT_TRUE(view_.waitFor("preview"));
  for (const auto& e : view_.events()) {
    if (e["type"] == "latest") {
      EXPECT_NE(e["word"], "");  // the carried manifest's version
      EXPECT_EQ(e["setup"], "");
    }
  }
}

// A loopback site whose add-in manifest is held back until released: a task
// that asks for it is still under way until then.
class SlowSite {
 public:
  SlowSite() {
    srv_.Get("/manifest.xml", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(mu_);
      asked_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return released_; });
      res.set_content("<OfficeApp/>", "text/xml");
    });
    int port = srv_.bind_to_any_port("127.0.0.1");
    url = "http://127.0.0.1:" + std::to_string(port);
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::yield();
  }
  ~SlowSite() {
    release();
    srv_.stop();
    thread_.join();
  }
  bool waitAsked() {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kDeadline, [this] { return asked_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

  std::string url;

 private:
  httplib::Server srv_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool asked_ = false, released_ = false;
};

// Tasks that outlive the window's loop (an update check waiting on a slow
// site, a repair preview) end before runWindow returns: none is left running
// while the program ends.
TEST_F(GuiTest, NoTaskOutlivesTheWindow) {
  SlowSite site;
  s_.payload = nullptr;  // the build without a payload asks the site
  s_.site = site.url;
  FakeView view;
  view.onDestroy = [&] { site.release(); };  // only once the window is gone
  int rc = -1;
  std::thread main([&] { rc = runWindow(s_, view); });
  view.call("tolviCheck");
  view.call("tolviPreview");
  bool asked = site.waitAsked();
  view.call("tolviQuit");
  main.join();
  ASSERT_TRUE(asked) << "the check never reached the site";
  EXPECT_EQ(rc, 0);
  // Each task holds a copy of the record, and with it the record's writer.
  EXPECT_EQ(out_.use_count(), 2) << "a task still runs";
  EXPECT_EQ(view.destroyed, 1);
}

// Putting back the folder of the window's last repair: its listing, then the
// operation, with the Word question as the repair has it.
class RestoreTest : public WindowTest {
 protected:
  RestoreTest() {
    testing::put(backup_ + "/Library/Caches/com.example/x", "kept");
    s_.lastBackup = backup_;
    // The restore refuses the superuser: the home and all in it are the
    // stand-in user's, who then runs the window's tasks.
    if (geteuid() == 0)
      if (struct passwd* pw = getpwnam("nobody")) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(home_.path(), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
          EXPECT_EQ(lchown(it->path().c_str(), pw->pw_uid, pw->pw_gid), 0) << it->path();
      }
    user_.emplace(home_.path());
  }
  ~RestoreTest() override { quit(); }  // the window's tasks end before the ids come back
  // What the restore says it would put back, asked directly.
  std::string listing() {
    tolvi::Setup c = s_;
    auto text = std::make_shared<StringWriter>();
    c.out = text;
    restoreBackup(c, backup_, true, {});
    return text->text();
  }
  std::string backup_ = home_ / ".Trash/Tolvimar-backup-20260101-000000";
  std::optional<testing::AsUser> user_;
};

TEST_F(RestoreTest, PreviewListsTheLastBackup) {
  std::string want = listing();
  ASSERT_NE(want, "");
  view_.call("tolviRestorePreview");
  ASSERT_TRUE(view_.waitFor("restorePreview"));
  for (const auto& e : view_.events()) {
    if (e["type"] == "restorePreview") {
      EXPECT_EQ(e["text"], want);
    }
  }
}

TEST_F(RestoreTest, WithoutABackupOfItsOwnTheWindowMeansTheNewest) {
  std::string want = listing();
  s_.lastBackup.clear();  // started for the put-back alone (TOLVI_AUTORUN)
  view_.call("tolviRestorePreview");
  ASSERT_TRUE(view_.waitFor("restorePreview"));
  for (const auto& e : view_.events()) {
    if (e["type"] == "restorePreview") {
      EXPECT_EQ(e["text"], want);
    }
  }
  EXPECT_EQ(view_.count("restorePreview"), 1u) << ::testing::PrintToString(view_.events());
}

// Nothing to put back is a failure the page reports, not a bad command.
TEST_F(RestoreTest, NoBackupAnywhereFails) {
  s_.lastBackup.clear();
  std::filesystem::remove_all(backup_);
  ASSERT_TRUE(view_.call("tolviRun", {"restore", json::array()}));
  ASSERT_TRUE(view_.waitFor("done"));
  EXPECT_EQ(done(), (json{{"type", "done"}, {"action", "restore"}, {"code", 1}, {"backup", ""}}));
}

// The folder put back is gone; the one the restore made (which would undo
// it) is what the window offers next.
TEST_F(RestoreTest, ARunPutsBackAndOffersItsOwnUndo) {
  ASSERT_TRUE(view_.call("tolviRun", {"restore", json::array()}));
  ASSERT_TRUE(view_.waitFor("done"));
  json d = done();
  EXPECT_EQ(d["code"], 0) << d;
  EXPECT_EQ(testing::slurp(home_ / "Library/Caches/com.example/x"), "kept");
  EXPECT_FALSE(std::filesystem::exists(backup_));
  std::string undo = d["backup"];
  EXPECT_NE(undo, backup_);
  EXPECT_EQ(std::filesystem::path(undo).parent_path(), home_ / ".Trash");
  EXPECT_TRUE(std::filesystem::is_directory(undo)) << undo;
  OpenerSpy& opener = this->opener();
  view_.call("tolviReveal", {"backup"});
  EXPECT_EQ(opener.calls, (std::vector<std::vector<std::string>>{{"-R", undo}}));
}

TEST_F(RestoreTest, CancelAtTheWordQuestionKeepsTheFolderOnOffer) {
  word_.running = true;
  ASSERT_TRUE(view_.call("tolviRun", {"restore", json::array()}));
  ASSERT_TRUE(view_.waitFor("wordOpen"));
  view_.call("tolviAnswer", {false});
  ASSERT_TRUE(view_.waitFor("done"));
  EXPECT_EQ(done()["code"], 1);
  EXPECT_TRUE(std::filesystem::exists(backup_ + "/Library/Caches/com.example/x"));
  OpenerSpy& opener = this->opener();
  view_.call("tolviReveal", {"backup"});
  EXPECT_EQ(opener.calls, (std::vector<std::vector<std::string>>{{"-R", backup_}}));
}

// The Word question, asked by an operation's wait function.
class WordQuestionTest : public GuiTest {
 protected:
  WordQuestionTest() : g_(std::make_shared<Gui>(s_, side_)) {
    sideLoop_ = std::thread([this] { side_.run(); });
  }
  ~WordQuestionTest() override {
    g_->shutdown();
    side_.terminate();
    sideLoop_.join();
  }
  std::future<bool> ask() { return std::async(std::launch::async, g_->waitFn()); }

  FakeView side_;
  std::shared_ptr<Gui> g_;
  std::thread sideLoop_;
};

TEST_F(WordQuestionTest, AsksAgainWhileWordRunsAndGoesOnOnceClosed) {
  word_.running = true;
  auto goOn = ask();
  ASSERT_TRUE(side_.waitFor("wordOpen"));
  g_->answer(true);  // Word still runs: asked again
  ASSERT_TRUE(side_.waitFor("wordOpen", 2));
  word_.running = false;
  g_->answer(true);
  ASSERT_EQ(goOn.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(goOn.get());
  EXPECT_EQ(side_.count("wordOpen"), 2u);
}

TEST_F(WordQuestionTest, CancelEndsTheWait) {
  word_.running = true;
  auto goOn = ask();
  ASSERT_TRUE(side_.waitFor("wordOpen"));
  g_->answer(false);
  ASSERT_EQ(goOn.wait_for(kDeadline), std::future_status::ready);
  EXPECT_FALSE(goOn.get());
}

TEST_F(WordQuestionTest, WordAlreadyClosedAsksNothing) {
  EXPECT_TRUE(ask().get());
  EXPECT_EQ(side_.count("wordOpen"), 0u);
}

TEST_F(WordQuestionTest, AStaleAnswerIsEmptiedByTheNextRun) {
  g_->answer(false);  // nobody asked
  ASSERT_TRUE(g_->run("nothing", {}) == std::nullopt);
  ASSERT_TRUE(side_.waitFor("done"));
  word_.running = true;
  auto goOn = ask();
  ASSERT_TRUE(side_.waitFor("wordOpen"));
  word_.running = false;
  g_->answer(true);
  EXPECT_TRUE(goOn.get());
}

TEST_F(WordQuestionTest, ClosingTheWindowCancelsAWaitingQuestion) {
  word_.running = true;
  auto waiting = ask();
  ASSERT_TRUE(side_.waitFor("wordOpen"));
  // A "go on" just before the window closes, with Word still open.
  g_->answer(true);
  g_->shutdown();
  ASSERT_EQ(waiting.wait_for(kDeadline), std::future_status::ready);
  EXPECT_FALSE(waiting.get());
  EXPECT_EQ(side_.destroyed, 1);
}

TEST(LineWriter, SendsCompleteLinesWithoutCarriageReturns) {
  struct Case {
    std::vector<std::string> writes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{"a\r\nb", "c\n"}, {"a", "bc"}},
      {{"\n\n"}, {"", ""}},
      {{"x\r\r\n", "tail without end"}, {"x"}},
      {{"one\ntwo\nthr", "ee\n"}, {"one", "two", "three"}},
      {{"a\rb\n"}, {"a\rb"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    LineWriter w([&](const std::string& l) { got.push_back(l); });
    for (const auto& s : c.writes) w.write(s);
    EXPECT_EQ(got, c.lines) << ::testing::PrintToString(c.writes);
  }
}

}  // namespace
}  // namespace tolvi
