// Microsoft Word as the installer sees it: its sandbox container, the
// sideload folder it reads add-in manifests from, whether it is there and runs.
#pragma once

#include <string>
#include <string_view>

#include "base/machine.h"
#include "base/result.h"

namespace tolvi {

// home/Library/Containers/com.microsoft.Word/Data.
std::string wordContainer(const std::string& home);

// The add-in file in Word's sideload folder (…/Documents/wef/TolviUz.xml);
// the name is fixed so that a new version replaces the old one.
std::string addinPath(const std::string& home);

// Moves the add-in file into the Trash as TolviUz.xml.<unix seconds> (or a
// free variant); when the Trash cannot take it the file is deleted, and only
// that deletion's failure is an error. Nothing reached through a link is
// moved or deleted (trashOrDelete).
Status removeAddinFile(const Machine& m, const std::string& path);

// A Word bundle lies in the machine's Applications folder or in the user's own.
bool wordInstalled(const Machine& m);

// Word's process name, unless the start-up names another for a test.
inline constexpr std::string_view kWordProcess = "Microsoft Word";

// pgrep finds a process of exactly this name; any failure counts as no.
bool processRunning(const std::string& name);

}  // namespace tolvi
