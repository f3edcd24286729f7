// The program's arguments as UTF-8, whatever the system passes main.
#pragma once

#include <string>
#include <vector>

namespace tolvi {

// Every argument, the program's name first. Where main's argv is in a
// legacy code page (Windows) they come from the system's own UTF-16 copy.
std::vector<std::string> programArgs(int argc, char** argv);

}  // namespace tolvi
