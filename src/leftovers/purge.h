// Word's own URL cache (Cache.db): the add-in site's rows and response bodies.
#pragma once

#include <optional>
#include <string>

#include "base/machine.h"
#include "base/result.h"

namespace tolvi {

// The repair's line for the cache ("~/…/Cache.db: …"). A failure ends it
// with " ! " and the reason, and sets failed: nothing of it was purged as
// the line says, so the repair does not count it.
struct CacheLine {
  std::string text;
  bool failed = false;
  ErrKind kind = ErrKind::other;  // what the failure was, when it was an error
};

// Counts the site's rows; unless dryRun, backs the database and its log up
// into backup, moves the rows' body files there and deletes the rows whose
// body moved or has none on disk. Only a regular Cache.db reached without a
// link is read or changed; a link on the way is reported on the line. A dry
// run changes nothing in Word's folders (a database in log mode is counted
// in a copy below the machine's scratch folder). Nothing to purge: no line.
std::optional<CacheLine> purgeWordCache(const Machine& m, const std::string& backup, bool dryRun);

}  // namespace tolvi
