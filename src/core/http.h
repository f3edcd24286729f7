// One HTTP GET with libcurl: a total time limit, a body cap, redirects followed.
#pragma once

#include <chrono>
#include <string>

#include "base/result.h"

namespace tolvi {

struct HttpClient {
  std::chrono::milliseconds timeout{90000};  // whole request, connect to last byte
  long maxRedirects = 10;
  size_t maxBody = 64u << 20;  // longer bodies are cut here without an error
  std::string userAgent;       // empty sends no User-Agent header
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// A transport failure (time-out included) is the error; any status is an answer.
Result<HttpResponse> httpGet(const HttpClient& client, const std::string& url);

}  // namespace tolvi
