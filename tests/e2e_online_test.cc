// The installer built without the files it installs: it names the online
// mode, fetches them from the site and asks the site for a newer installer.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/build_info.h"
#include "base/test_env.h"
#include "e2e_util.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;

// A loopback site that serves files by path and notes every path asked for.
class Site {
 public:
  explicit Site(std::map<std::string, std::string> files) : files_(std::move(files)) {
    // The pattern matches every GET path, and the path is noted before the lookup, so a request
    // answered with 404 still shows up in asked(). The server calls this on its own threads while
    // the test reads from another, hence the lock.
    srv_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      asked_.insert(req.path);
      auto it = files_.find(req.path);
      if (it == files_.end()) res.status = 404;
      else res.set_content(it->second, "application/octet-stream");
    });
    // Binding comes before the thread starts, so port_ is already set when base() builds the
    // address. The system picks a free port, which keeps parallel runs from colliding.
    port_ = srv_.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until stop(), so it needs a thread of its own; the constructor then
    // waits until the server reports that it is running.
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes the listening call return, and only then can join() finish. Destroying a thread
  // that is still joinable would end the process.
  ~Site() {
    srv_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy made under the lock, so the caller can compare it while the server is still
  // running.
  std::set<std::string> asked() {
    std::lock_guard lock(mu_);
    return asked_;
  }

 private:
  const std::map<std::string, std::string> files_;
  httplib::Server srv_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::set<std::string> asked_;
};

TEST(OnlineBuild, StatusAndInstallFromTheSite) {
  const std::string manifest = testing::slurp(std::string(TOLVI_SOURCE_DIR) + "/payload/manifest.xml");
  ASSERT_NE(manifest.find("<Version>"), std::string::npos);
  Site site({
      {"/manifest.xml", manifest},
      {"/fonts/ScheherazadeNew-Regular.ttf", "regular"},
      {"/fonts/ScheherazadeNew-Bold.ttf", "bold"},
      {"/install/setup.json", R"({"version":"99.0"})"},
  });
  const std::string base = site.base();

  std::string home = e2e::fakeHome();
  auto run = [&](std::vector<std::string> args) {
    e2e::giveAway(home);
    return e2e::runInstaller(args,
                             {{"HOME", home}, {"LANG", "C"}, {"TOLVI_WORD_PROC", "tolviNoSuchProc"},
                              {"TOLVI_SITE", base}},
                             true, "", {}, TOLVI_ONLINE_BINARY);
  };

  e2e::Outcome status = run({"--status", "--lang", "uz_latn"});
  EXPECT_EQ(status.code, 0) << status.err;
  EXPECT_NE(status.out.find(std::string("Oʻrnatuvchi ") + kVersion + " (onlayn: fayllar " + base +
                            " saytidan yuklanadi)\n"),
            std::string::npos)
      << status.out;
  // 99.0 comes from the setup.json served above.
  EXPECT_NE(status.out.find("Yangi oʻrnatuvchi bor: 99.0 — " + base + "/install.html\n"), std::string::npos)
      << status.out;

  e2e::Outcome install = run({"--install", "--components", "word,font", "--lang", "uz_latn"});
  EXPECT_EQ(install.code, 0) << install.out << install.err;
  EXPECT_NE(install.out.find("Yuklanmoqda: " + base + "/manifest.xml\n"), std::string::npos) << install.out;
  EXPECT_EQ(testing::slurp(home + "/" + e2e::kWord + "Documents/wef/TolviUz.xml"), manifest);
  EXPECT_EQ(testing::slurp(home + "/Library/Fonts/ScheherazadeNew-Bold.ttf"), "bold");

  e2e::Outcome json = run({"--status", "--json"});
  EXPECT_EQ(json.code, 0) << json.out;
  // With exceptions turned off, bad JSON gives a discarded value, so the next check can print the
  // output instead of the test ending in a throw.
  auto doc = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << json.out;
  EXPECT_EQ(doc["installer"]["payload"], false);
  EXPECT_EQ(doc["components"]["word"]["state"], "installed");
  EXPECT_EQ(doc["components"]["word"]["available"], nullptr);
  EXPECT_EQ(doc["update"]["reason"], "skipped");

  // A set folds repeated requests together: this shows that each of the four paths was asked for
  // at least once and no other path was, but not how often.
  EXPECT_EQ(site.asked(), (std::set<std::string>{"/manifest.xml", "/fonts/ScheherazadeNew-Regular.ttf",
                                                "/fonts/ScheherazadeNew-Bold.ttf", "/install/setup.json"}));
  std::error_code ec;
  fs::remove_all(home, ec);
}

}  // namespace
}  // namespace tolvi
