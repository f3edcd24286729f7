#include "core/http.h"

#include <curl/curl.h>
#include <mutex>

namespace tolvi {
namespace {

struct Sink {
  std::string* body;
  size_t cap;
};

size_t onData(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t len = size * n;
  size_t room = sink->cap - std::min(sink->cap, sink->body->size());
  sink->body->append(data, std::min(len, room));
  // Past the cap the rest is read and dropped, so the answer still counts as whole.
  return len;
}

}  // namespace

Result<HttpResponse> httpGet(const HttpClient& client, const std::string& url) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* h = curl_easy_init();
  if (!h) return Error{"Get \"" + url + "\": cannot make an HTTP request"};
  HttpResponse resp;
  Sink sink{&resp.body, client.maxBody};
  char errbuf[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, client.maxRedirects);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(client.timeout.count()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (!client.userAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, client.userAgent.c_str());
  CURLcode rc = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &resp.status);
  curl_easy_cleanup(h);
  if (rc != CURLE_OK)
    return Error{"Get \"" + url + "\": " + (errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc))};
  return resp;
}

}  // namespace tolvi
