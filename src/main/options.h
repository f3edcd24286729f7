// The command line: one or two
// dashes, -name=value, switches take a value only after "=", text options take
// the next argument; parsing stops at the first non-option, "-" or "--".
#pragma once

#include <string>
#include <vector>

namespace tolvi {

struct Options {
  bool install = false;
  bool uninstall = false;
  bool clean = false;
  bool restore = false;
  std::string restorePath;  // --restore's folder; empty for the newest
  bool dryRun = false;
  bool status = false;
  bool json = false;  // with status: one JSON document for management tools
  bool version = false;
  bool help = false;
  std::string src;
  std::string lang;
  std::string components;
  bool gui = false;
};

struct ParseResult {
  bool ok = false;
  std::vector<std::string> rest;  // the arguments after the options
};

// Fills opts as far as parsing gets; never prints, never ends the process.
ParseResult parseOptions(const std::vector<std::string>& args, Options& opts);

}  // namespace tolvi
