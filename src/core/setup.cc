/*
 * Builds the context of a run and finds the bytes of an installable file by name. newSetup takes
 * settings from the machine's environment, with built-in values to fall back on; get then asks the
 * source folder, the payload and the two hosts in that order. A payload ends the search whether or
 * not it has the file, so downloads happen only without one.
 */
#include "core/setup.h"

#include <thread>

#include "base/build_info.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/site.h"

namespace tolvi {
namespace {

std::string userAgent() { return std::string("Tolvimar-Setup/") + kVersion; }

}  // namespace

Setup newSetup(const std::string& srcDir, std::shared_ptr<Writer> out, Machine machine) {
  Setup s;
  s.machine = std::move(machine);
  s.site = s.machine.getenv("TOLVI_SITE");
  while (!s.site.empty() && s.site.back() == '/') s.site.pop_back();
  // Tested after the slashes are gone, so a value of "///" also falls back to kSite.
  if (s.site.empty()) s.site = kSite;
  s.src = srcDir;
  if (s.src.empty()) s.src = s.machine.getenv("TOLVI_SRC");
  s.payload = payload();
  s.mirror = kMirror;
  s.out = std::move(out);
  s.client.timeout = std::chrono::seconds(90);
  return s;
}

Error httpError(const std::string& url, long code) {
  return Error(format("%s: HTTP %d", {url, code}), code);
}

Result<std::string> fetchWith(const HttpClient& client, const std::string& url) {
  HttpClient c = client;
  c.userAgent = userAgent();
  auto resp = httpGet(c, url);
  if (!resp) return resp.error();
  if (resp->status != 200) return httpError(url, resp->status);
  return std::move(resp->body);
}

Result<std::string> Setup::get(std::string_view name) const {
  if (!src.empty()) {
    std::string n(name);
    // "fonts/A.ttf" is tried as src/fonts/A.ttf, then as src/A.ttf; a failed read just moves on.
    for (const std::string& cand : {src + "/" + n, src + "/" + baseName(n)}) {
      if (auto data = readFile(cand)) return data;
    }
  }
  if (payload) {
    auto data = payload->read(name);
    if (!data) return data.error();
    return std::string(*data);
  }
  Error last{"no host"};
  for (const std::string& host : {site, mirror}) {
    for (int attempt = 0; attempt < 3; attempt++) {
      // Pauses only between attempts: three failures on one host cost two pauses, 4 seconds by
      // default.
      if (attempt > 0) std::this_thread::sleep_for(retryDelay);
      std::string url = host + "/" + std::string(name);
      auto data = fetch(url);
      if (data) return data;
      last = data.error();
      if (last.httpCode == 404) break;  // no point asking this host again
    }
  }
  return last;
}

void Setup::say(std::string_view fmt, std::initializer_list<Arg> args) const {
  if (!out) return;
  std::string text = args.size() == 0 ? std::string(fmt) : format(fmt, args);
  text += '\n';
  out->write(text);
}

Status writeFile(const std::string& home, const std::string& path, std::string_view data) {
  return writeFileSafe(path, data, 0644, home);
}

}  // namespace tolvi
