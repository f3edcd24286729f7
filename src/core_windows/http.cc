/*
 * Performs a GET with WinHTTP and follows redirects itself. httpGet() opens the session and calls
 * getOnce() for each address in turn, until an answer names no further location, the redirect
 * limit is reached or something fails. One deadline is fixed at the start and shared by all hops,
 * so a chain of redirects gets no more time than a single request. An answer with any status code
 * counts as success; callers check it.
 */
#include "core/http.h"

#include <winsock2.h>
#include <windows.h>
#include <shlwapi.h>
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace tolvi {
namespace {

using Clock = std::chrono::steady_clock;

// Text that is not valid UTF-8 gives an empty string, the same as empty input. For the address
// httpGet() turns that into an error; for the User-Agent it means none is set.
std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  // The first call just measures. As the length is passed explicitly, n counts no terminating
  // null.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// Closes on every return path. Members of one declaration are destroyed in reverse, so in
// getOnce() the request closes before its connection, and the session in httpGet() outlives both.
struct Handle {
  HINTERNET h = nullptr;
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
};

// WinHTTP's codes in the words curl uses for the same failures.
std::string describe(DWORD err) {
  switch (err) {
    case ERROR_WINHTTP_TIMEOUT: return "Operation timed out";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "Couldn't connect to server";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "Couldn't resolve host name";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "Connection reset";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "Weird server reply";
    case ERROR_WINHTTP_SECURE_FAILURE: return "TLS connection failed";
    case ERROR_WINHTTP_INVALID_URL: return "URL using bad/illegal format or missing URL";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "Unsupported protocol";
    case ERROR_NOT_ENOUGH_MEMORY: return "Out of memory";
    default: return "WinHTTP error " + std::to_string(err);
  }
}

// Other 3xx codes, such as 304, are handed to the caller as ordinary answers.
bool isRedirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Failure {
  std::string text;
  ErrKind kind = ErrKind::other;
};

// One GET of url, no redirect followed; location gets the Location header of a redirect.
std::optional<Failure> getOnce(HINTERNET session, const std::wstring& url, Clock::time_point deadline,
                               size_t cap, HttpResponse& resp, std::wstring& location) {
  // Milliseconds until the deadline, held between 0 and INT_MAX: a passed deadline gives 0 rather
  // than a negative number, and a very long one still fits the int that WinHttpSetTimeouts takes.
  auto left = [&]() -> int {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
  };
  // Wine hands over the socket's own time-out code from a read; a failure at
  // the deadline is the deadline's whatever its code.
  auto fail = [&](DWORD err) {
    bool late = err == ERROR_WINHTTP_TIMEOUT || err == WSAETIMEDOUT || err == ERROR_TIMEOUT || left() == 0;
    return late ? Failure{describe(ERROR_WINHTTP_TIMEOUT), ErrKind::timedOut} : Failure{describe(err)};
  };
  const Failure timedOut{describe(ERROR_WINHTTP_TIMEOUT), ErrKind::timedOut};

  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks for pointers into url instead of copies. Those parts
  // are not null-terminated, hence the strings built below with explicit lengths.
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return fail(GetLastError());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The query is reported apart from the path: for /a?b=1 the path is "/a" and the extra info
  // "?b=1", and the request needs both.
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  Handle conn, req;
  conn.h = WinHttpConnect(session, host.c_str(), parts.nPort, 0);
  if (!conn.h) return fail(GetLastError());
  req.h = WinHttpOpenRequest(conn.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                             WINHTTP_DEFAULT_ACCEPT_TYPES,
                             parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  if (!req.h) return fail(GetLastError());
  // Redirects are followed by the caller, which counts them and keeps to http and https.
  DWORD off = WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(req.h, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off);
  // Each step may take what is left of the whole request's time, no more.
  auto limit = [&]() {
    // Zero must not reach WinHttpSetTimeouts, where it means no time-out at all; ms > 0 stops
    // that, and the caller reports a time-out instead.
    DWORD ms = static_cast<DWORD>(left());
    // The wait for the response headers has a time-out of its own.
    return ms > 0 && WinHttpSetTimeouts(req.h, static_cast<int>(ms), static_cast<int>(ms), static_cast<int>(ms),
                                        static_cast<int>(ms)) &&
           WinHttpSetOption(req.h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms);
  };
  if (!limit()) return timedOut;
  if (!WinHttpSendRequest(req.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return fail(GetLastError());
  // Set again before each step, because sending has used up part of the time.
  if (!limit()) return timedOut;
  if (!WinHttpReceiveResponse(req.h, nullptr)) return fail(GetLastError());

  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return fail(GetLastError());
  resp.status = static_cast<long>(status);
  // An empty location tells httpGet() that this answer is final, so the value of the previous hop
  // must not survive.
  location.clear();
  if (isRedirect(status)) {
    DWORD len = 0;
    // Expected to fail: with no buffer it just stores the needed size in len, in bytes and with
    // the terminating null.
    WinHttpQueryHeaders(req.h, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &len,
                        WINHTTP_NO_HEADER_INDEX);
    if (len > 0) {
      std::wstring loc(len / sizeof(WCHAR) + 1, L'\0');
      if (WinHttpQueryHeaders(req.h, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, loc.data(), &len,
                              WINHTTP_NO_HEADER_INDEX)) {
        // On success len no longer counts the null. For "/a" the first query gives 6 bytes and the
        // second 4, so the string is cut to 2 characters.
        loc.resize(len / sizeof(WCHAR));
        location = loc;
      }
    }
  }

  // resp is reused for all hops; without this the body of a redirect would stand in front of the
  // final one.
  resp.body.clear();
  char buf[65536];
  for (;;) {
    // Renewed for each block, so a server that sends slowly but steadily cannot run past the
    // deadline.
    if (!limit()) return timedOut;
    DWORD got = 0;
    if (!WinHttpReadData(req.h, buf, sizeof buf, &got)) return fail(GetLastError());
    // A successful read of zero bytes marks the end of the answer.
    if (got == 0) break;
    // The inner min keeps the unsigned subtraction from wrapping once the cap is reached.
    size_t room = cap - std::min(cap, resp.body.size());
    // Past the cap the rest is read and dropped, so the answer still counts as whole.
    resp.body.append(buf, std::min<size_t>(got, room));
  }
  return std::nullopt;
}

}  // namespace

Result<HttpResponse> httpGet(const HttpClient& client, const std::string& url) {
  // Taken once, before any network work, as client.timeout covers the whole call.
  const Clock::time_point deadline = Clock::now() + client.timeout;
  auto error = [&](const std::string& why, ErrKind kind = ErrKind::other) {
    return Error{"Get \"" + url + "\": " + why, kind};
  };
  std::wstring wurl = wide(url);
  if (wurl.empty()) return error(describe(ERROR_WINHTTP_INVALID_URL));
  std::wstring agent = wide(client.userAgent);
  // The proxy the system is set to use, as a browser would.
  Handle session;
  session.h = WinHttpOpen(agent.empty() ? nullptr : agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                          WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  // Windows before 8.1 does not know the automatic proxy type, so the older default is tried next.
  if (!session.h)
    session.h = WinHttpOpen(agent.empty() ? nullptr : agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session.h) return error("cannot make an HTTP request");

  HttpResponse resp;
  std::wstring location;
  for (long redirects = 0;; redirects++) {
    if (auto f = getOnce(session.h, wurl, deadline, client.maxBody, resp, location)) return error(f->text, f->kind);
    // Also taken by a redirect status without a Location header, which is returned as it is.
    if (location.empty()) return resp;
    // Checked after the answer: with a limit of 10, ten redirects are followed and the eleventh is
    // an error, after eleven requests.
    if (redirects >= client.maxRedirects)
      return error("Maximum (" + std::to_string(client.maxRedirects) + ") redirects followed");
    // The Location may be relative to the address that answered.
    std::vector<WCHAR> next(8192);
    DWORD len = static_cast<DWORD>(next.size());
    if (FAILED(UrlCombineW(wurl.c_str(), location.c_str(), next.data(), &len, 0)))
      return error(describe(ERROR_WINHTTP_INVALID_URL));
    // The new address passes through getOnce() like the first, so a redirect to a scheme other
    // than http or https is refused there.
    wurl.assign(next.data(), len);
  }
}

}  // namespace tolvi
