// Word's URL cache database goes from one folder to another only with its
// companions, as one group, while a note in our folder names both folders.
// Word's folder holds the database while any of the group is there: it goes
// in first and leaves last, so that a stop half way leaves Word a database
// it can read, never a log alone. The next run puts the companions beside
// the database before anything else (mendCacheGroup), so that sqlite never
// pairs a log with a database it does not belong to and no database keeps
// its log elsewhere.
#pragma once

#include <string>

#include "base/result.h"

namespace tolvi {

// Moves the group's files that are in the folder from into the folder to
// (made 0700 when missing), never over an entry there. On a failure the files
// moved go back and the error is returned. Both folders lie below home and
// are reached without links; one of them is Word's caches folder.
Status moveCacheGroup(const std::string& from, const std::string& to, const std::string& home);

// After a run stopped in the middle of a move: the companions go to the
// folder of the two that holds the database, and the note goes.
Status mendCacheGroup(const std::string& home);

}  // namespace tolvi
