/*
 * Copies the program's arguments into strings, program name first.
 */
#include "sys/console.h"

namespace tolvi {

std::vector<std::string> programArgs(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace tolvi
