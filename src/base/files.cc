#include "base/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvi {
namespace {

std::string errnoText(const std::string& op, const std::string& path, int err) {
  return op + " " + path + ": " + std::strerror(err);
}

}  // namespace

Result<std::string> readFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{errnoText("open", path, errno)};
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
      return Error{errnoText("read", path, err)};
    } else {
      break;
    }
  }
  close(fd);
  return data;
}

Status makeDirs(const std::string& dir, mode_t mode) {
  if (dir.empty()) return std::nullopt;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return Error{"mkdir " + dir + ": not a directory"};
  }
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto err = makeDirs(dir.substr(0, slash), mode)) return err;
  }
  if (mkdir(dir.c_str(), mode) != 0) {
    if (errno == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
    return Error{errnoText("mkdir", dir, errno)};
  }
  chmod(dir.c_str(), mode);  // the umask must not narrow it
  return std::nullopt;
}

Status writeAndClose(int fd, std::string_view data, const std::string& name) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      return Error{errnoText("write", name, err)};
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (close(fd) != 0) return Error{errnoText("close", name, errno)};
  return std::nullopt;
}

Status replaceFile(const std::string& path, std::string_view data) {
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto err = makeDirs(path.substr(0, slash), 0755)) return err;
  }
  std::string tmp = path + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error{errnoText("open", tmp, errno)};
  if (auto err = writeAndClose(fd, data, tmp)) return err;
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return Error{errnoText("rename", tmp + " " + path, err)};
  }
  return std::nullopt;
}

}  // namespace tolvi
