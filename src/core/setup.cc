#include "core/setup.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/build_info.h"
#include "base/site.h"

namespace tolvi {
namespace {

std::string userAgent() { return std::string("Tolvimar-Setup/") + kVersion; }

Result<std::string> readLocal(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{"open " + path + ": " + std::strerror(errno)};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Error{"read " + path + ": not a file"};
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      data.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0) {
      int err = errno;
      close(fd);
      return Error{"read " + path + ": " + std::strerror(err)};
    } else {
      break;
    }
  }
  close(fd);
  return data;
}

std::string errnoText(const std::string& op, const std::string& path, int err) {
  return op + " " + path + ": " + std::strerror(err);
}

// mkdir -p with mode 0755 for every folder it makes.
Status makeDirs(const std::string& dir) {
  if (dir.empty()) return std::nullopt;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return Error{"mkdir " + dir + ": not a directory"};
  }
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto err = makeDirs(dir.substr(0, slash))) return err;
  }
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return Error{errnoText("mkdir", dir, errno)};
  chmod(dir.c_str(), 0755);  // the umask must not narrow it
  return std::nullopt;
}

}  // namespace

Setup newSetup(const std::string& srcDir, std::shared_ptr<Writer> out) {
  Setup s;
  const char* site = std::getenv("TOLVI_SITE");
  s.site = site ? site : "";
  while (!s.site.empty() && s.site.back() == '/') s.site.pop_back();
  if (s.site.empty()) s.site = kSite;
  s.src = srcDir;
  if (s.src.empty()) {
    const char* env = std::getenv("TOLVI_SRC");
    s.src = env ? env : "";
  }
  s.payload = payload();
  s.mirror = kMirror;
  s.out = std::move(out);
  s.client.timeout = std::chrono::seconds(90);
  s.client.userAgent = userAgent();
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
    size_t slash = n.find_last_of('/');
    for (const std::string& cand :
         {src + "/" + n, src + "/" + (slash == std::string::npos ? n : n.substr(slash + 1))}) {
      if (auto data = readLocal(cand)) return data;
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

Status writeFile(const std::string& path, std::string_view data) {
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos) {
    if (auto err = makeDirs(path.substr(0, slash))) return err;
  }
  std::string tmp = path + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error{errnoText("open", tmp, errno)};
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      return Error{errnoText("write", tmp, err)};
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (close(fd) != 0) return Error{errnoText("close", tmp, errno)};
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return Error{errnoText("rename", tmp + " " + path, err)};
  }
  return std::nullopt;
}

}  // namespace tolvi
