// The process entry: command line in, one action, exit code out.
#pragma once

#include <string>
#include <vector>

#include "base/machine.h"
#include "base/writer.h"

namespace tolvi {

// argv0: the path the program was started by (for the help's program name);
// args: the arguments after it; in: the standard-input descriptor; m: the
// machine it runs on.
int run(const std::string& argv0, std::vector<std::string> args, int in, Writer& out,
        const Machine& m);

}  // namespace tolvi
