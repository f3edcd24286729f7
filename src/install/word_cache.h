// What an install does to Word's caches once the add-in file is in place.
#pragma once

#include <string>

namespace tolvi {

// After the add-in file was written: drops the site's cached responses from
// Word's network cache so that Word loads the add-in's pages afresh. Never fails.
void dropCachedSite(const std::string& home);

}  // namespace tolvi
