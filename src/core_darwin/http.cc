/*
 * Performs one GET with libcurl, which is loaded at run time instead of being linked. httpGet()
 * obtains the function table from loadCurl(), makes a handle for this one request and lets
 * onData() collect the body into the response. A transfer that completes is a success whatever its
 * status code, so callers must check for 200 themselves.
 */
#include "core/http.h"

#include <curl/curl.h>
#include <mutex>

#include "base/dynlib.h"
#include "sys_darwin/libs.h"

namespace tolvi {
namespace {

// libcurl and the thirty libraries behind it are loaded on the first request,
// so that commands that never download start as fast as a program without it.
struct Curl {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
};

// The static initializer runs once, even with several threads, and its result is kept: the table
// lives until the process ends, and a failed load is not tried again.
const Curl* loadCurl() {
  static const Curl* curl = []() -> const Curl* {
    DynLib lib(libcurlNames());
    auto* c = new Curl;
    lib.get(c->global_init, "curl_global_init");
    lib.get(c->easy_init, "curl_easy_init");
    lib.get(c->easy_setopt, "curl_easy_setopt");
    lib.get(c->easy_perform, "curl_easy_perform");
    lib.get(c->easy_getinfo, "curl_easy_getinfo");
    lib.get(c->easy_cleanup, "curl_easy_cleanup");
    lib.get(c->easy_strerror, "curl_easy_strerror");
    if (!lib.ok()) {
      delete c;
      return nullptr;
    }
    // Must come before the first easy_init; inside the static initializer it runs exactly once.
    c->global_init(CURL_GLOBAL_DEFAULT);
    return c;
  }();
  return curl;
}

struct Sink {
  std::string* body;
  size_t cap;
};

// libcurl treats any return value other than the number of bytes offered as a write error and
// aborts the transfer.
size_t onData(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t len = size * n;
  // The inner min keeps the unsigned subtraction from wrapping. With a cap of 65536 and 65000
  // bytes held, room is 536, so a block of 1000 adds 536.
  size_t room = sink->cap - std::min(sink->cap, sink->body->size());
  sink->body->append(data, std::min(len, room));
  // Past the cap the rest is read and dropped, so the answer still counts as whole.
  return len;
}

}  // namespace

Result<HttpResponse> httpGet(const HttpClient& client, const std::string& url) {
  const Curl* curl = loadCurl();
  if (!curl) return Error{"Get \"" + url + "\": the HTTP library (libcurl) cannot be loaded"};
  CURL* h = curl->easy_init();
  if (!h) return Error{"Get \"" + url + "\": cannot make an HTTP request"};
  HttpResponse resp;
  Sink sink{&resp.body, client.maxBody};
  char errbuf[CURL_ERROR_SIZE] = "";
  curl->easy_setopt(h, CURLOPT_URL, url.c_str());
  curl->easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl->easy_setopt(h, CURLOPT_MAXREDIRS, client.maxRedirects);
  curl->easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(client.timeout.count()));
  // Keeps libcurl from using signals for its time-outs, which would be a hazard in a program with
  // threads.
  curl->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, onData);
  curl->easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl->easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  // Both options are needed: this one covers the first address, the next one the targets of
  // redirects.
  curl->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (!client.userAgent.empty()) curl->easy_setopt(h, CURLOPT_USERAGENT, client.userAgent.c_str());
  CURLcode rc = curl->easy_perform(h);
  // Has to be read before the cleanup, which frees the handle.
  curl->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &resp.status);
  curl->easy_cleanup(h);
  // errbuf is a local array, so it outlives the handle. It stays empty when libcurl has no
  // details, and the general text for the code is used then.
  if (rc != CURLE_OK)
    return Error{"Get \"" + url + "\": " + (errbuf[0] ? std::string(errbuf) : curl->easy_strerror(rc)),
                 rc == CURLE_OPERATION_TIMEDOUT ? ErrKind::timedOut : ErrKind::other};
  return resp;
}

}  // namespace tolvi
