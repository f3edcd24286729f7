// What a restore will do, worked out from the backup folder and the home
// before anything changes, so that a dry run lists just what a real run does.
#pragma once

#include <string>
#include <vector>

#include "base/machine.h"
#include "base/result.h"
#include "clean/restore_record.h"

namespace tolvi {

// What stands at a path, as the restore tells it apart: anything but a
// folder (a file, a link, a pipe, …) is an item, moved as the entry it is
// and never followed or opened.
enum class Entry { none, folder, item, unknown };
// unknown (lstat failed other than for a missing entry): why, into why.
Entry entryAt(const std::string& path, Error* why = nullptr);

// An error as the restore's lines show it: a link by its place, paths below
// home and the other shown roots by their names (m.shownRoots).
std::string shownError(const Error& e, const Machine& m);

struct Step {
  enum class Act {
    takeOut,  // what the record says a restore put at rel goes into the new backup
    clear,    // what stands at rel goes into the new backup, for a folder to go back below it
    putBack,  // from goes back to rel; what stands there first goes into the new backup
  };
  Act act = Act::putBack;
  std::string rel;        // the place below home
  std::string from;       // putBack: the backup's entry (for the group: its cache folder)
  EntryId id;             // takeOut: what the record says went there
  bool group = false;     // Word's URL cache database with its companions, as one
  bool occupied = false;  // putBack: something stands at rel now
};

struct Plan {
  std::vector<Step> steps;            // take-outs first, then in the backup's name order
  std::vector<std::string> outside;   // items from outside home, as they are shown; they stay
  std::vector<std::string> problems;  // what stays in the backup and why: a "!" line each
  bool recordRead = false;            // the backup's record was understood whole
};

// The plan for putting backup back below m.home.
Plan makePlan(const Machine& m, const std::string& backup);

}  // namespace tolvi
