/*
 * Runs httpGet against real sockets: a small loopback server on a background thread answers with
 * replies built by handlers, and the tests compare what the client returns. A request is read up
 * to its blank line, split into path and headers, and passed to the handler registered for that
 * path, whose string goes out as it stands. Handlers run on the server's thread, while the test
 * thread waits in httpGet. Timeout cases keep that server thread waiting until the test releases
 * it or a limit passes.
 */
#include "core/http.h"

#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cctype>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace tolvi {
namespace {

struct Request {
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
};
// What a handler answers: the reply, status line to body. A reply that starts
// with kHold is sent without it and its connection held open until release.
using Handler = std::function<std::string(const Request&)>;
const std::string kHold = "HOLD ";

// The length is taken from body, so the two agree. Whatever goes in extra must end in its own line
// break, since the blank line that ends the headers follows directly: "Location: /b\r\n" gives one
// more header.
std::string reply(int status, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// A loopback server on a port of its own: one connection at a time, one
// request each, routed by path.
class Server {
 public:
  Server() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    listen_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in a is still zero, so the system picks a free one; getsockname then reads back
    // which, for base() to put in its URLs.
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(listen_, 16);
    // Started last, once the socket listens and every member is constructed, because serve() uses
    // them from its first connection on.
    thread_ = std::thread([this] { serve(); });
  }
  ~Server() {
    // Must come before the join: serve() may be inside waitForRelease, and the join would
    // otherwise last until that wait runs out.
    release();
    closesocket(listen_);  // ends accept
    thread_.join();
  }
  // The map has no lock, so a route has to be registered before the request that needs it is sent.
  void on(const std::string& path, Handler h) { routes_[path] = std::move(h); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Lets handlers that wait go on; they give up by themselves after a while,
  // so that a client that never times out fails the test instead of hanging it.
  void release() {
    std::lock_guard<std::mutex> l(mu_);
    released_ = true;
    cv_.notify_all();
  }
  void waitForRelease() {
    std::unique_lock<std::mutex> l(mu_);
    // The flag is tested before sleeping, so a release that came first is not missed.
    cv_.wait_for(l, std::chrono::seconds(30), [&] { return released_; });
  }

 private:
  void serve() {
    for (;;) {
      SOCKET c = accept(listen_, nullptr, nullptr);
      if (c == INVALID_SOCKET) return;
      std::string in;
      char buf[4096];
      // A request may arrive in several pieces. Reading stops at the blank line, so a request body
      // is not waited for; if the peer closes early, what has arrived is parsed.
      while (in.find("\r\n\r\n") == std::string::npos) {
        int n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
      }
      Request q;
      // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, which gives "/a?x=1": the query
      // stays in the path and is part of the route's key. Without two spaces the path stays empty.
      size_t sp = in.find(' '), sp2 = in.find(' ', sp + 1);
      if (sp != std::string::npos && sp2 != std::string::npos) q.path = in.substr(sp + 1, sp2 - sp - 1);
      // Starts at the break that ends the request line, so that line is skipped. Blank lines have
      // no colon and add nothing; a repeated header keeps its last value.
      for (size_t at = in.find("\r\n"); at != std::string::npos;) {
        size_t next = in.find("\r\n", at + 2);
        std::string line = in.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
          std::string name = line.substr(0, colon);
          for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          q.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        at = next;
      }
      auto r = routes_.find(q.path);
      std::string out = r == routes_.end() ? reply(404, "") : r->second(q);
      bool hold = out.starts_with(kHold);
      if (hold) out.erase(0, kHold.size());
      // send may take only part of the data, so it is repeated from where it stopped.
      for (size_t sent = 0; sent < out.size();) {
        int n = send(c, out.data() + sent, static_cast<int>(out.size() - sent), 0);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      // This blocks the only serving thread, so no other connection is accepted meanwhile.
      if (hold) waitForRelease();
      shutdown(c, SD_SEND);
      closesocket(c);
    }
  }

  SOCKET listen_;
  int port_ = 0;
  std::map<std::string, Handler> routes_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  // Never set back to false: after one release, later waits on this server return at once.
  bool released_ = false;
};

TEST(HttpGet, AnswersRedirectsAndCaps) {
  Server srv;
  // Matches neither expected value, so the first check can pass only if the handler ran.
  std::string agent = "?";
  srv.on("/empty", [&](const Request& q) {
    auto ua = q.headers.find("user-agent");
    agent = ua == q.headers.end() ? "" : ua->second;
    return reply(200, "");
  });
  srv.on("/big", [](const Request&) { return reply(200, std::string(200000, 'x')); });
  srv.on("/gone", [](const Request&) { return reply(500, "oops"); });
  srv.on("/a?x=1", [](const Request&) { return reply(302, "", "Location: /b\r\n"); });
  srv.on("/b", [&](const Request&) { return reply(301, "", "Location: " + srv.base() + "/big\r\n"); });
  // Redirects to itself without end, so httpGet returns only if the client gives up.
  srv.on("/loop", [](const Request&) { return reply(307, "", "Location: /loop\r\n"); });
  srv.on("/ftp", [](const Request&) { return reply(302, "", "Location: ftp://127.0.0.1/x\r\n"); });
  srv.on("/bare", [](const Request&) { return reply(302, "moved"); });  // no Location: an answer

  HttpClient c;
  c.userAgent = "Tolvimar-Setup/1.2.1";
  auto empty = httpGet(c, srv.base() + "/empty");
  ASSERT_TRUE(empty) << empty.error().text;
  EXPECT_EQ(empty->status, 200);
  EXPECT_EQ(empty->body, "");
  EXPECT_EQ(agent, "Tolvimar-Setup/1.2.1");
  ASSERT_TRUE(httpGet(HttpClient{}, srv.base() + "/empty"));
  EXPECT_EQ(agent, "") << "no User-Agent unless one is set";

  c.maxBody = 1000;  // a longer body is cut without an error
  auto big = httpGet(c, srv.base() + "/big");
  ASSERT_TRUE(big) << big.error().text;
  EXPECT_EQ(big->body, std::string(1000, 'x'));

  auto gone = httpGet(HttpClient{}, srv.base() + "/gone");
  ASSERT_TRUE(gone) << gone.error().text;  // any status is an answer
  EXPECT_EQ(gone->status, 500);
  EXPECT_EQ(gone->body, "oops");

  auto moved = httpGet(HttpClient{}, srv.base() + "/a?x=1");  // relative, then absolute
  ASSERT_TRUE(moved) << moved.error().text;
  EXPECT_EQ(moved->status, 200);
  EXPECT_EQ(moved->body.size(), 200000u);

  HttpClient two;
  // The chain has two redirects, /a?x=1 to /b and /b to /big, so a limit of one stops it at the
  // second.
  two.maxRedirects = 1;
  auto tooMany = httpGet(two, srv.base() + "/a?x=1");
  ASSERT_FALSE(tooMany);
  EXPECT_EQ(tooMany.error().kind, ErrKind::other);
  EXPECT_FALSE(httpGet(HttpClient{}, srv.base() + "/loop"));
  EXPECT_FALSE(httpGet(HttpClient{}, srv.base() + "/ftp"));

  auto bare = httpGet(HttpClient{}, srv.base() + "/bare");
  ASSERT_TRUE(bare) << bare.error().text;
  EXPECT_EQ(bare->status, 302);
  EXPECT_EQ(bare->body, "moved");
}

TEST(HttpGet, TransportFailuresAreErrors) {
  Server srv;
  // Nothing is sent before the release, so the 300 ms run out while the client still waits for the
  // status line.
  srv.on("/slow", [&](const Request&) {
    srv.waitForRelease();
    return reply(200, "late");
  });
  HttpClient c;
  c.timeout = std::chrono::milliseconds(300);
  auto slow = httpGet(c, srv.base() + "/slow");
  srv.release();
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind, ErrKind::timedOut) << slow.error().text;
  EXPECT_TRUE(slow.error().text.starts_with("Get \"" + srv.base() + "/slow\": ")) << slow.error().text;

  // Headers and part of the body, then nothing: the body's wait keeps to the deadline too.
  Server held;
  // A server of its own, since srv is already released and would no longer hold a connection open.
  held.on("/stalled", [](const Request&) {
    // Ten of the hundred promised bytes are sent. The connection has to stay open, or the client
    // would see it end early instead of falling silent.
    return kHold + "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b";
  });
  auto stalled = httpGet(c, held.base() + "/stalled");
  held.release();
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().kind, ErrKind::timedOut) << stalled.error().text;

  // Nobody listening, not a URL, not HTTP, not UTF-8: errors, none a time-out.
  for (const std::string url : {"http://127.0.0.1:1/x", "not a url", "ftp://127.0.0.1/x", "http://127.0.0.1/\xFF"}) {
    SCOPED_TRACE(url);
    // A default client rather than c, so that the 300 ms deadline plays no part in these failures.
    auto got = httpGet(HttpClient{}, url);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ErrKind::other) << got.error().text;
    EXPECT_EQ(got.error().httpCode, 0);
  }
}

}  // namespace
}  // namespace tolvi
