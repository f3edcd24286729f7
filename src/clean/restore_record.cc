#include "clean/restore_record.h"

#include <charconv>

#include "base/crash_point.h"
#include "base/files.h"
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
  auto was = entryInfo(path);
  bool fresh = !was || was->kind == EntryKind::none;
  crashPoint();
  auto fd = openAppend(path, 0600);
  if (!fd) return fd.error();
  auto st = openInfo(fd->get(), path);
  if (!st) return st.error();
  // A line cut short by a stop named a move that never came: it goes, so
  // that this one starts a line of its own.
  if (st->size > 0) {
    std::string old(static_cast<size_t>(st->size), '\0');
    for (size_t have = 0; have < old.size();) {
      auto n = readFd(fd->get(), old.data() + have, old.size() - have, path);
      if (!n) return n.error();
      if (*n == 0) return Error{"read " + path + ": shorter than it was"};
      have += *n;
    }
    size_t whole = old.find_last_of('\n');
    whole = whole == std::string::npos ? 0 : whole + 1;
    if (whole < old.size())
      if (auto err = truncateFd(fd->get(), whole, path)) return err;
  }
  if (auto err = writeFd(fd->get(), line + "\n", path)) return err;
  if (auto err = syncFd(fd->get(), path)) return err;
  if (fresh) syncDir(folder);
  return std::nullopt;
}

}  // namespace

std::optional<EntryId> entryIdOf(const std::string& path) {
  auto info = entryInfo(path);
  if (!info || info->kind == EntryKind::none) return std::nullopt;
  return EntryId{info->device, info->inode};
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
  auto info = entryInfo(path);
  if (!info || info->kind == EntryKind::none) return rec;
  rec.present = true;
  if (info->kind != EntryKind::file) {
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
