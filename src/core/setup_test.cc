/*
 * Exercises Setup, its downloads and writeFile against real sockets on loopback and real folders
 * under /tmp. The download tests start one or two Servers, point a Setup from webSetup at them and
 * count the requests that arrive. Handlers run on the server's threads, so what they share with
 * the test is atomic, locked, or read only after the request has been answered. The remaining
 * tests cover the order of sources in get, the environment read by newSetup, and what writeFile
 * replaces, refuses and leaves behind.
 */
#include "core/setup.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/build_info.h"
#include "base/test_env.h"

namespace tolvi {
namespace {

// A loopback web server with handlers set per test.
class Server {
 public:
  // The port is bound before the thread starts, so base() is right as soon as the constructor
  // returns. The wait for is_running makes sure that the first request, and a stop() soon after,
  // meet a server that is already listening.
  Server() {
    port_ = srv_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes listen_after_bind return, which lets join end. Without the join, destroying a
  // running std::thread would terminate the program.
  ~Server() {
    srv_.stop();
    thread_.join();
  }
  httplib::Server& srv() { return srv_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server srv_;
  int port_;
  std::thread thread_;
};

std::string tempDir() {
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/tolvi-setup-XXXXXX";
  return mkdtemp(tmpl);
}

// Makes no folders: if the parent is missing, the stream fails to open and nothing is written,
// without an error.
void put(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// A record that downloads: no payload, the two hosts on loopback, short pauses.
Setup webSetup(const std::string& site, const std::string& mirror) {
  tolvi::Setup s = newSetup("", nullptr, testing::testMachine("/nonexistent"));
  // With a payload present, get would return its answer, even an error, and never reach the hosts.
  s.payload = nullptr;
  s.src = "";
  s.site = site;
  s.mirror = mirror;
  s.retryDelay = std::chrono::milliseconds(50);
  s.client.timeout = std::chrono::seconds(10);
  return s;
}

TEST(Get, NotFoundGoesToTheMirrorAtOnce) {
  Server site, mirror;
  std::atomic<int> siteHits = 0;
  // A 404 ends the attempts at this host, so one hit is expected here where other failures would
  // give three.
  site.srv().Get("/site/manifest.xml", [&](const httplib::Request&, httplib::Response& r) {
    siteHits++;
    r.status = 404;
  });
  mirror.srv().Get("/m/manifest.xml", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("<x/>", "text/xml");
  });
  // The tolvi:: is needed in a TEST body: gtest's Test class has a member function named Setup,
  // which hides the type.
  tolvi::Setup s = webSetup(site.base() + "/site", mirror.base() + "/m");
  auto got = s.get("manifest.xml");
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, "<x/>");
  EXPECT_EQ(siteHits, 1);
}

// The site answers 500 and the mirror 503, so the error text shows which host was asked last. Each
// must see exactly three requests.
TEST(Get, ServerErrorsAreTriedThreeTimesThenTheLastErrorComesBack) {
  Server site, mirror;
  std::atomic<int> siteHits = 0, mirrorHits = 0;
  std::vector<std::chrono::steady_clock::time_point> times;
  std::mutex mu;
  site.srv().Get("/f", [&](const httplib::Request&, httplib::Response& r) {
    std::lock_guard<std::mutex> l(mu);
    times.push_back(std::chrono::steady_clock::now());
    siteHits++;
    r.status = 500;
  });
  mirror.srv().Get("/f", [&](const httplib::Request&, httplib::Response& r) {
    mirrorHits++;
    r.status = 503;
  });
  tolvi::Setup s = webSetup(site.base(), mirror.base());
  // Longer than webSetup's 50 ms, so that the pause can be told from the time of a request; the
  // check below allows 10 ms of slack. Two pauses per host make about 800 ms in all.
  s.retryDelay = std::chrono::milliseconds(200);
  auto got = s.get("f");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, mirror.base() + "/f: HTTP 503");
  EXPECT_EQ(got.error().httpCode, 503);
  EXPECT_EQ(siteHits, 3);
  EXPECT_EQ(mirrorHits, 3);
  ASSERT_EQ(times.size(), 3u);
  EXPECT_GE(times[1] - times[0], std::chrono::milliseconds(190));  // the pause came first
}

TEST(Get, TransportFailureOnBothHostsIsAnError) {
  // Nothing is expected to listen on port 1, so connections fail at once. Only the mirror's
  // address has "/m", which proves that the returned error is the mirror's.
  tolvi::Setup s = webSetup("http://127.0.0.1:1", "http://127.0.0.1:1/m");
  s.retryDelay = std::chrono::milliseconds(1);
  auto got = s.get("manifest.xml");
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().text.find("127.0.0.1:1/m/manifest.xml"), std::string::npos);
}

// An empty body with status 200 is a success, not a missing file, and a redirect is followed to
// its end before the status is judged.
TEST(FetchWith, Answers) {
  Server site;
  std::string agent;
  site.srv().Get("/empty", [&](const httplib::Request& q, httplib::Response& r) {
    agent = q.get_header_value("User-Agent");
    r.set_content("", "text/plain");
  });
  site.srv().Get("/big", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(std::string(1000, 'x'), "text/plain");
  });
  site.srv().Get("/moved", [](const httplib::Request&, httplib::Response& r) {
    r.set_redirect("/big");
  });
  HttpClient c;
  auto empty = fetchWith(c, site.base() + "/empty");
  ASSERT_TRUE(empty) << empty.error().text;
  EXPECT_EQ(*empty, "");
  EXPECT_EQ(agent, std::string("Tolvimar-Setup/") + kVersion);

  c.maxBody = 100;  // a longer body is cut without an error
  auto big = fetchWith(c, site.base() + "/big");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size(), 100u);

  auto moved = fetchWith(HttpClient{}, site.base() + "/moved");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->size(), 1000u);

  // No handler is set for this path, so httplib itself answers 404.
  auto missing = fetchWith(HttpClient{}, site.base() + "/nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, site.base() + "/nothing: HTTP 404");
  EXPECT_FALSE(fetchWith(HttpClient{}, "not a url"));
}

// A host that takes the connection and never answers: the client gives up at
// its own time limit, and the error says it was the time, not the host.
TEST(FetchWith, NoAnswerWithinTheTimeIsATimeout) {
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  Server site;  // after what its handler uses, so that it is stopped first
  site.srv().Get("/slow", [&](const httplib::Request&, httplib::Response& r) {
    std::unique_lock<std::mutex> lock(mu);
    // Holds the request open until the test releases it; wait gives up the lock meanwhile, so the
    // test can set the flag.
    cv.wait(lock, [&] { return released; });
    r.set_content("late", "text/plain");
  });
  HttpClient c;
  c.timeout = std::chrono::milliseconds(50);
  auto got = fetchWith(c, site.base() + "/slow");
  {
    // Released before the first assertion: a failing ASSERT leaves the test at once, and the
    // Server's destructor would then wait forever for a handler that is still blocked.
    std::lock_guard<std::mutex> lock(mu);
    released = true;
  }
  cv.notify_all();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, ErrKind::timedOut) << got.error().text;
  // Zero means that no HTTP answer came, so get would try the host again, unlike after a 404.
  EXPECT_EQ(got.error().httpCode, 0);
  // A host that is not there at all is no timeout.
  auto refused = fetchWith(HttpClient{}, "http://127.0.0.1:1/x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrKind::other) << refused.error().text;
}

// Each name ends at a different source: fonts/A.ttf is in the source folder under its full name,
// fonts/B.ttf only under its base name, and fonts/C.ttf only in the payload.
TEST(Get, SourceFolderFirstThenPayload) {
  std::string dir = tempDir();
  mkdir((dir + "/fonts").c_str(), 0755);
  put(dir + "/fonts/A.ttf", "sub");
  put(dir + "/B.ttf", "flat");
  put(dir + "/manifest.xml", "mine");
  tolvi::Setup s = newSetup(dir, nullptr, testing::testMachine(dir));
  s.payload = FileTree::fromMap({{"fonts/A.ttf", "carried"}, {"fonts/C.ttf", "carried C"}});
  EXPECT_EQ(*s.get("fonts/A.ttf"), "sub");
  EXPECT_EQ(*s.get("fonts/B.ttf"), "flat");
  EXPECT_EQ(*s.get("fonts/C.ttf"), "carried C");  // missing here: the carried copy, silently
  EXPECT_EQ(*s.get("manifest.xml"), "mine");
  EXPECT_FALSE(s.get("install/x.zip"));  // no web when the payload is present
}

TEST(NewSetup, Environment) {
  Machine m = testing::testMachine("/nonexistent", {{"TOLVI_SITE", "https://example.test///"},
                                                    {"TOLVI_SRC", "/from/env"}});
  tolvi::Setup a = newSetup("", nullptr, m);
  EXPECT_EQ(a.site, "https://example.test");
  EXPECT_EQ(a.src, "/from/env");
  EXPECT_EQ(a.machine.home, "/nonexistent");
  // A folder passed by the caller wins over TOLVI_SRC.
  EXPECT_EQ(newSetup("/given", nullptr, m).src, "/given");
  EXPECT_EQ(newSetup("", nullptr, testing::testMachine("/nonexistent", {{"TOLVI_SITE", "///"}})).site,
            "https://tolvimar.uz");
  tolvi::Setup b = newSetup("", nullptr, testing::testMachine("/nonexistent"));
  EXPECT_TRUE(b.src.empty());
  EXPECT_TRUE(b.payload);
  EXPECT_EQ(b.retryDelay, std::chrono::seconds(2));
}

TEST(WriteFile, CreatesReplacesAndCleansUp) {
  std::string dir = tempDir();
  std::string path = dir + "/a/b/file.txt";
  // A Status that tests true holds an error, so ASSERT_FALSE here means that the write worked. The
  // first text is longer than the second, so leftover bytes would show up in the comparison below.
  ASSERT_FALSE(writeFile(dir, path, "first version, longer"));
  ASSERT_FALSE(writeFile(dir, path, "second"));
  std::ifstream in(path);
  std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, "second");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat((dir + "/a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // A folder in the way of the rename: the error comes back, and nothing the
  // write made stays beside it.
  std::string blocked = dir + "/blocked";
  mkdir(blocked.c_str(), 0755);
  put(blocked + "/inside", "x");
  // The target is a folder, and renaming a file over a folder fails with EISDIR.
  auto err = writeFile(dir, blocked, "data");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->errnum, EISDIR) << err->text;
  // The whole listing is compared, so a temporary file under any name would be noticed.
  std::set<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(dir)) entries.insert(e.path().filename());
  EXPECT_EQ(entries, (std::set<std::string>{"a", "blocked"}));

  // A file where a folder must go.
  EXPECT_TRUE(writeFile(dir, path + "/under", "x"));

  // Nothing lands outside the home folder, nor through a link in it.
  std::string outside = tempDir();
  // The link leads to a folder that exists, so the write could succeed if the link were followed.
  symlink(outside.c_str(), (dir + "/wef").c_str());
  auto e = writeFile(dir, dir + "/wef/TolviUz.xml", "x");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, ErrKind::refusedLink) << e->text;
  EXPECT_EQ(e->link, dir + "/wef");
  e = writeFile(dir, outside + "/TolviUz.xml", "x");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, ErrKind::outsideHome) << e->text;
  EXPECT_NE(e->text.find(" lies outside " + dir), std::string::npos) << e->text;  // names its root
  // Both refused writes aimed at this same file, once through the link and once directly.
  EXPECT_NE(stat((outside + "/TolviUz.xml").c_str(), &st), 0);
}

}  // namespace
}  // namespace tolvi
