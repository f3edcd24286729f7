/*
 * Checks the version comparison directly and the update check over real HTTP against a server on
 * the loopback address. The fixture runs the server on its own thread; a test sets status and body
 * under the mutex, then asks through newerSetupThan, and the handler reads them under the same
 * mutex. The check gives an empty string for a failed request as for an old version, so a test
 * that must tell the two apart also looks at the request count or the time taken.
 */
#include "core/update.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tolvi {
namespace {

// A part that is not a plain number counts as 0, so "1.3-beta" is compared as 1.0 and loses to
// 1.2, and "1..2" as 1.0.2, which beats 1.0.1.
TEST(NewerVersion, ComparesPartByPartAsNumbers) {
  struct Case {
    const char *a, *b;
    bool newer;
  } cases[] = {
      {"1.10", "1.9", true},       {"1.9", "1.10", false},   {"2", "1.9.9", true},
      {"1.9.9", "2", false},       {"1.2.1", "1.2.1.0", false}, {"1.2.1.0", "1.2.1", false},
      {"1.2.2", "1.2.1", true},    {"1.3-beta", "1.2", false}, {"1.2", "1.3-beta", true},
      {"", "1.2", false},          {"", "", false},          {"1.2", "", true},
      {"+2", "1", true},           {"-1", "0", false},       {"01.2", "1.1", true},
      {"1..2", "1.0.1", true},
      // Parts of any length: digit strings by length, then digit by digit.
      {"99999999999999999999", "1", true}, {"1", "99999999999999999999", false},
      {"1.18446744073709551616", "1.3.1.0", true}, {"1.18446744073709551616", "1.18446744073709551615", true},
      {"1.018446744073709551616", "1.18446744073709551616", false},
      {"1.18446744073709551616", "1.018446744073709551616", false},
      {"-99999999999999999999", "-1", false}, {"-1", "-99999999999999999999", true},
      {"-0", "0", false}, {"+0", "-00", false}, {"1x", "-1", true},
      // Found by fuzzing: a second sign once negated the smallest number.
      {"--9223372036854775808", "1", false}, {"1", "--9223372036854775808", true},
      {"+-1", "0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(newerVersion(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

// A loopback site answering /install/setup.json as a test sets it up.
class Site : public ::testing::Test {
 protected:
  void SetUp() override {
    // Handlers cannot be replaced once set, so this one reads what a test wants.
    srv_.Get("/install/setup.json", [this](const httplib::Request&, httplib::Response& res) {
      // Counted before the lock, so a request that is then held back counts too.
      requests_++;
      std::unique_lock<std::mutex> lock(mu_);
      // The wait gives up the mutex, so TearDown can take it to set released_. The ten seconds
      // exceed the five that the slow test allows, so sitting out the whole hold fails that test.
      if (slow_) cv_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
      res.status = status_;
      res.set_content(body_, "application/json");
    });
    // Bound before the thread starts, so the port the system picked is known when the address is
    // built.
    port_ = srv_.bind_to_any_port("127.0.0.1");
    // A failure here leaves SetUp with no thread started, which is why TearDown asks joinable()
    // first.
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    setup_.site = "http://127.0.0.1:" + std::to_string(port_);
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      released_ = true;
    }
    // Wakes a held handler before the join, which would otherwise wait for it to time out.
    cv_.notify_all();
    srv_.stop();
    if (thread_.joinable()) thread_.join();
  }
  void answer(int status, std::string body) {
    std::lock_guard<std::mutex> lock(mu_);
    status_ = status;
    body_ = std::move(body);
  }
  std::string check(std::string_view own = "1.2.1") {
    return newerSetupThan(setup_, std::chrono::seconds(5), own);
  }

  httplib::Server srv_;
  int port_ = 0;
  std::thread thread_;
  tolvi::Setup setup_;  // no payload: the online build
  std::atomic<int> requests_{0};
  std::mutex mu_;
  std::condition_variable cv_;
  int status_ = 404;
  std::string body_;
  bool slow_ = false;
  bool released_ = false;
};

// All cases are measured against 1.2.1. "01.10" wins as 1.10 but comes back as published. The
// 70000-character pad leaves the object unclosed at the 65536-byte limit, so it fails to parse,
// while trailing blanks come after the object has closed.
TEST_F(Site, Answers) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string newer;
  } cases[] = {
      {"newer", 200, R"({"version": "1.3.0", "url": "x"})", "1.3.0"},
      {"kept as published", 200, R"({"version":"01.10"})", "01.10"},
      {"equal", 200, R"({"version":"1.2.1.0"})", ""},
      {"older", 200, R"({"version":"1.2"})", ""},
      {"any letter case", 200, R"({"VERSION":"2.0"})", "2.0"},
      {"no version", 200, R"({"name":"2.0"})", ""},
      {"version not a text", 200, R"({"version":2})", ""},
      {"not an object", 200, R"(["2.0"])", ""},
      {"not JSON", 200, "version: 2.0", ""},
      {"not found", 404, R"({"version":"2.0"})", ""},
      {"server error", 500, R"({"version":"2.0"})", ""},
      {"value ends past 64 KiB", 200, R"({"version":"2.0","pad":")" + std::string(70000, 'x') + "\"}", ""},
      {"only blanks past 64 KiB", 200, R"({"version":"2.0"})" + std::string(100000, ' '), "2.0"},
  };
  for (const auto& c : cases) {
    answer(c.status, c.body);
    EXPECT_EQ(check(), c.newer) << c.name;
  }
}

TEST_F(Site, FollowsRedirects) {
  answer(200, R"({"version":"3"})");
  srv_.Get("/moved/install/setup.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/install/setup.json");
  });
  srv_.Get("/loop/install/setup.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/loop/install/setup.json");
  });
  std::string site = setup_.site;
  setup_.site = site + "/moved";
  EXPECT_EQ(check(), "3");
  // Each answer points back to itself, so the limit of ten redirects ends the request.
  setup_.site = site + "/loop";
  EXPECT_EQ(check(), "");
}

TEST_F(Site, SlowAnswerEndsWithTheBudget) {
  answer(200, R"({"version":"9"})");
  slow_ = true;
  auto start = std::chrono::steady_clock::now();
  // Version 9 would be reported if the answer were waited for, so an empty result shows that the
  // budget cut it off.
  EXPECT_EQ(newerSetupThan(setup_, std::chrono::milliseconds(300), "1.2.1"), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(Site, NeverAskedByACarriedOrDevBuild) {
  answer(200, R"({"version":"9"})");
  EXPECT_EQ(check("dev"), "");
  tolvi::Setup carried = setup_;
  carried.payload = FileTree::fromMap({{"manifest.xml", ""}});
  // The payload is tested before any version, so the result does not depend on this build's own.
  EXPECT_EQ(newerSetup(carried, std::chrono::seconds(5)), "");
  EXPECT_EQ(requests_, 0);
  // Only the exact text "dev" is exempt: "dev.1" does ask, and is compared as 0.1.
  EXPECT_EQ(check("dev.1"), "9");
}

TEST(NewerSetup, NobodyListening) {
  tolvi::Setup s;
  s.site = "http://127.0.0.1:1";
  EXPECT_EQ(newerSetupThan(s, std::chrono::seconds(2), "1.2.1"), "");
}

}  // namespace
}  // namespace tolvi
