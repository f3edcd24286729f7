// The wall clock's reading broken into the local calendar, the one call for
// it that differs between systems.
#pragma once

#include <ctime>

namespace tolvi {

// t in the local time zone; safe from any thread.
std::tm localTime(std::time_t t);

}  // namespace tolvi
