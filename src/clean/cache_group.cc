/*
 * Moves the group by single renames, bracketed by a note on disk that outlives a stopped run. A
 * move checks for conflicts, writes the note, renames file by file, syncs both folders and drops
 * the note. Mending has to come before the next move, which writes its note at the same path.
 */
#include "clean/cache_group.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/crash_point.h"
#include "base/files.h"
#include "base/paths.h"
#include "clean/restore_record.h"
#include "sys/backup_layout.h"
#include "sys/places.h"
#include "sys/trash.h"

namespace tolvi {
namespace {

std::string notePath(const std::string& home) { return joinPath(ourFolder(home), "cache-move"); }

bool there(const std::string& path) {
  auto info = entryInfo(path);
  return info && info->kind != EntryKind::none;
}

// The note names both folders relative to home, one a line.
Status writeNote(const std::string& home, const std::string& from, const std::string& to) {
  auto fromRel = relPath(home, from), toRel = relPath(home, to);
  if (!fromRel || !toRel) return Error{"move " + from + " " + to + ": not below " + home, ErrKind::outsideHome};
  std::string dir = ourFolder(home);
  if (auto err = checkNoLinks(dir, home)) return err;
  return writeFileSafe(notePath(home), escapeLine(*fromRel) + "\n" + escapeLine(*toRel) + "\n", 0600, home);
}

void dropNote(const std::string& home) {
  crashPoint();
  (void)removeFile(notePath(home));
  syncDir(ourFolder(home));
}

}  // namespace

Status moveCacheGroup(const std::string& from, const std::string& to, const std::string& home) {
  std::vector<std::string> names;
  // As listed, the database comes last, which suits a move out of Word's folder; names keeps this
  // order for the renames.
  std::vector<std::string_view> order(kCacheGroup.begin(), kCacheGroup.end());
  // Into Word's folder the database goes first.
  if (normalPath(to) == normalPath(dirName(wordCacheDb(home)))) std::reverse(order.begin(), order.end());
  for (std::string_view part : order) {
    std::string name(part);
    if (!there(joinPath(from, name))) continue;
    // Nothing is moved unless all of it can go.
    if (there(joinPath(to, name))) return sysError("rename", joinPath(to, name), EEXIST);
    names.push_back(name);
  }
  if (names.empty()) return std::nullopt;
  if (auto err = checkNoLinks(to, home)) return err;
  if (auto err = makeDirs(to, 0700)) return err;
  // Checked again because makeDirs may have just added folders to the path.
  if (auto err = checkNoLinks(to, home)) return err;
  // Written before the first rename, so that a group split by a stop always has a note.
  if (auto err = writeNote(home, from, to)) return err;
  for (size_t i = 0; i < names.size(); i++) {
    crashPoint();
    auto err = renameNew(joinPath(from, names[i]), joinPath(to, names[i]));
    if (!err) continue;
    // What moved goes back. Should that fail, the note stays for the next
    // run to mend.
    bool whole = true;
    // After a failure at i = 2, file 1 goes back and then file 0; on a move into Word's folder the
    // database thus leaves last again.
    while (i-- > 0) {
      crashPoint();
      // The rename stands left of && so that the rest are still tried after one fails.
      whole = !renameNew(joinPath(to, names[i]), joinPath(from, names[i])) && whole;
    }
    if (whole) dropNote(home);
    return err;
  }
  // Synced while the note still exists, so that a rename lost in a crash can still be mended.
  syncDir(to);
  syncDir(from);
  dropNote(home);
  return std::nullopt;
}

Status mendCacheGroup(const std::string& home) {
  const std::string note = notePath(home);
  removeStaleTemps(note);
  if (!there(note)) return std::nullopt;
  auto data = readFile(note);
  if (!data) return data.error();
  std::string_view text = *data;
  // For "a\nb\n" nl is 1 and the second name is the one character at offset 2. With no newline
  // neither name is set, and nothing moves.
  size_t nl = text.find('\n');
  auto fromRel = nl == std::string_view::npos ? std::nullopt : unescapeLine(text.substr(0, nl));
  auto toRel =
      nl == std::string_view::npos ? std::nullopt : unescapeLine(text.substr(nl + 1, text.find('\n', nl + 1) - nl - 1));
  if (fromRel && toRel) {
    std::string from = joinPath(home, *fromRel), to = joinPath(home, *toRel);
    if (auto err = checkNoLinks(from, home)) return err;
    if (auto err = checkNoLinks(to, home)) return err;
    const std::string db(kCacheDb);
    // The folder that holds the database takes the companions the other
    // holds; a folder with a database of its own keeps its companions.
    if (there(joinPath(to, db))) std::swap(from, to);
    // Fails when both folders hold a database, or neither does: no file moves then.
    if (there(joinPath(from, db)) && !there(joinPath(to, db))) {
      for (std::string_view part : kCacheGroup) {
        std::string name(part);
        if (!there(joinPath(to, name)) || there(joinPath(from, name))) continue;
        crashPoint();
        // A failure keeps the note, and a later call skips the companions already moved.
        if (auto err = renameNew(joinPath(to, name), joinPath(from, name))) return err;
      }
      syncDir(from);
    }
  }
  dropNote(home);
  return std::nullopt;
}

}  // namespace tolvi
