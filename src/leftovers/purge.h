// Word's own URL cache (Cache.db): the add-in site's rows and response bodies.
#pragma once

#include <string>
#include <vector>

namespace tolvi {

// Counts the site's rows; unless dryRun, backs the database up into backup,
// moves the rows' body files there and deletes the rows. At most one line for
// the repair's listing ("~/…/Cache.db: …"); a failure ends it with " ! " and
// the reason. Nothing to purge: no line.
std::vector<std::string> cleanExtra(const std::string& home, const std::string& backup,
                                    bool dryRun);

}  // namespace tolvi
