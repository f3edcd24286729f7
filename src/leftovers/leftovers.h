// Traces of the add-in that Word keeps in its folders and web caches.
#pragma once

namespace tolvi {

// After the add-in file was written: drops the site's cached responses from
// Word's network cache so that Word loads the add-in's pages afresh. Never fails.
void afterInstall();

}  // namespace tolvi
