// What the installer asks of the machine beyond its files: who the user is,
// the environment, the time, whether Word runs, how things are opened. Built
// once at start-up (hostMachine) and handed down with every call that needs
// it, so a test builds one of its own instead of changing the process's.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvi {

struct Machine {
  std::string home;  // the user's home folder; every path of ours starts there
  // How paths are shown in texts: one inside the first of these folders
  // that holds it begins with that folder's name instead ("~" for home on the
  // Mac; %TEMP%, %LOCALAPPDATA% and %USERPROFILE% on Windows), and every
  // shown path joins its parts with shownSep.
  struct ShownRoot {
    std::string dir, name;
  };
  std::vector<ShownRoot> shownRoots;
  char shownSep = '/';
  // The folder the repair's backup folders go into (home/.Trash on the Mac);
  // the restore and the status look for them there.
  std::string backups;
  // A variable of the environment the installer was started with; empty
  // when unset.
  std::function<std::string(std::string_view name)> env;
  std::function<std::time_t()> now;  // the wall clock, for stamps and Trash names
  std::function<bool()> wordRunning;
  // Hands args (without the program name) to the system's opener, never
  // through a shell and without waiting; failures are ignored.
  std::function<void(const std::vector<std::string>& args)> open;
  // The system's preferred language tags, most wanted first.
  std::function<std::vector<std::string>()> langTags;
  std::string systemFonts;  // the machine-wide fonts folder
  std::string applications;  // the machine-wide Applications folder; empty: none
  // Swaps the two entries a and b at once (an error of kind unsupported where
  // the file system cannot), and the plain rename a swap falls back to.
  std::function<Status(const std::string& a, const std::string& b)> exchange;
  std::function<Status(const std::string& from, const std::string& to)> rename;

  std::string getenv(std::string_view name) const { return env ? env(name) : std::string(); }
};

}  // namespace tolvi
