// A restore's record, at the top of the backup folder it sets things aside
// into: the folder it puts back; just before each move back, the place it
// fills and what goes there; and "done" at the end of a run that was not
// stopped. Restoring that folder takes out only what is still what the
// record says went there, and a plain --restore finishes a record without
// its end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvi {

// What an entry is, whatever its name: a rename keeps it, a new file has another.
struct EntryId {
  unsigned long long dev = 0, ino = 0;
  bool operator==(const EntryId&) const = default;
};
// The entry at path (a link itself, not what it points to); none when
// nothing is there.
std::optional<EntryId> entryIdOf(const std::string& path);

struct Fill {
  std::string rel;  // the place below home
  EntryId id;       // what the restore put there
};

struct Record {
  bool present = false;               // the folder holds a record
  std::string from;                   // the backup folder put back, by its name in the same Trash
  std::vector<Fill> fills;
  bool done = false;                  // the run came to its end
  std::vector<std::string> badLines;  // lines not understood, as written
  std::optional<Error> error;         // it could not be read
};

Record readRecord(const std::string& folder);

// Each appends one line to folder's record and flushes it to disk before it
// returns; the first makes the record (0600), never through a link.
Status recordFrom(const std::string& folder, const std::string& backupName);
Status recordFill(const std::string& folder, const Fill& fill);
Status recordDone(const std::string& folder);

// A path as one line of text (any byte but NUL), and back; none for a line
// that no path gives.
std::string escapeLine(std::string_view path);
std::optional<std::string> unescapeLine(std::string_view line);

}  // namespace tolvi
