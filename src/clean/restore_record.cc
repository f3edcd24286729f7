#include "clean/restore_record.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/crash_point.h"
#include "base/files.h"
#include "base/os.h"
#include "base/paths.h"
#include "sys/backup_layout.h"

namespace tolvi {
namespace {

constexpr std::string_view kFrom = "from ", kFill = "fill ", kDone = "done";

// A place a record may name: below home, never home itself, never the Trash.
bool listedPlace(const std::string& rel) {
  return !rel.empty() && rel == normalPath(rel) && !rel.starts_with("/") && rel != "." && rel != ".." &&
         !rel.starts_with("../") && rel != ".Trash" && !rel.starts_with(".Trash/");
}

// The name of a backup folder beside the record's own.
bool backupName(const std::string& name) {
  return name.starts_with(kBackupPrefix) && name.find('/') == std::string::npos;
}

std::optional<unsigned long long> number(std::string_view text) {
  unsigned long long n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

// "fill DEV INO PATH".
std::optional<Fill> parseFill(std::string_view rest) {
  size_t a = rest.find(' ');
  if (a == std::string_view::npos) return std::nullopt;
  size_t b = rest.find(' ', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  auto dev = number(rest.substr(0, a)), ino = number(rest.substr(a + 1, b - a - 1));
  auto rel = unescapeLine(rest.substr(b + 1));
  if (!dev || !ino || !rel || !listedPlace(*rel)) return std::nullopt;
  return Fill{*rel, {*dev, *ino}};
}

Status append(const std::string& folder, const std::string& line) {
  std::string path = joinPath(folder, kRecordFile);
  struct stat st;
  bool fresh = lstat(path.c_str(), &st) != 0;
  crashPoint();
  UniqueFd fd(open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (fd.get() < 0) return sysError("open", path, errno);
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Error{"write " + path + ": not a file"};
  // A line cut short by a stop named a move that never came: it goes, so
  // that this one starts a line of its own.
  if (st.st_size > 0) {
    std::string old(static_cast<size_t>(st.st_size), '\0');
    if (pread(fd.get(), old.data(), old.size(), 0) != st.st_size) return sysError("read", path, errno);
    size_t whole = old.find_last_of('\n');
    whole = whole == std::string::npos ? 0 : whole + 1;
    if (whole < old.size() && ftruncate(fd.get(), static_cast<off_t>(whole)) != 0)
      return sysError("truncate", path, errno);
  }
  std::string data = line + "\n";
  for (std::string_view rest = data; !rest.empty();) {
    ssize_t n = write(fd.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sysError("write", path, errno);
    rest.remove_prefix(static_cast<size_t>(n));
  }
  if (fullSync(fd.get()) != 0) return sysError("sync", path, errno);
  if (fresh) syncDir(folder);
  return std::nullopt;
}

}  // namespace

std::optional<EntryId> entryIdOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return EntryId{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

std::string escapeLine(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::optional<std::string> unescapeLine(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    if (++i == line.size()) return std::nullopt;
    if (line[i] == '\\') out += '\\';
    else if (line[i] == 'n') out += '\n';
    else if (line[i] == 'r') out += '\r';
    else return std::nullopt;
  }
  return out;
}

Record readRecord(const std::string& folder) {
  Record rec;
  std::string path = joinPath(folder, kRecordFile);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return rec;
  rec.present = true;
  if (!S_ISREG(st.st_mode)) {
    rec.error = Error{"read " + path + ": not a file"};
    return rec;
  }
  auto data = readFile(path);
  if (!data) {
    rec.error = data.error();
    return rec;
  }
  std::string_view rest = *data;
  // A line is whole once its line feed is written: a run stopped in the
  // middle of one left nothing it acted on.
  for (size_t nl; (nl = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(nl + 1)) {
    std::string_view line = rest.substr(0, nl);
    if (line.empty()) continue;
    if (line == kDone) {
      rec.done = true;
    } else if (line.starts_with(kFrom) && rec.from.empty()) {
      auto name = unescapeLine(line.substr(kFrom.size()));
      if (name && backupName(*name)) rec.from = *name;
      else rec.badLines.emplace_back(line);
    } else if (line.starts_with(kFill)) {
      if (auto fill = parseFill(line.substr(kFill.size()))) rec.fills.push_back(std::move(*fill));
      else rec.badLines.emplace_back(line);
    } else {
      rec.badLines.emplace_back(line);
    }
  }
  return rec;
}

Status recordFrom(const std::string& folder, const std::string& backupName) {
  return append(folder, std::string(kFrom) + escapeLine(backupName));
}

Status recordFill(const std::string& folder, const Fill& fill) {
  return append(folder, std::string(kFill) + std::to_string(fill.id.dev) + " " + std::to_string(fill.id.ino) +
                            " " + escapeLine(fill.rel));
}

Status recordDone(const std::string& folder) { return append(folder, std::string(kDone)); }

}  // namespace tolvi
