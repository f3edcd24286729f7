// Microsoft Word as the installer sees it: its sandbox container, the
// sideload folder it reads add-in manifests from, whether it is there and runs.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"

namespace tolvi {

// home/Library/Containers/com.microsoft.Word/Data.
std::string wordContainer();

// The add-in file in Word's sideload folder (…/Documents/wef/TolviUz.xml);
// the name is fixed so that a new version replaces the old one.
std::string addinPath();

// Moves the add-in file into the Trash as TolviUz.xml.<unix seconds> (or a
// free variant); when the Trash cannot take it the file is deleted, and only
// that deletion's failure is an error.
Status removeAddinFile(const std::string& path);

// A Word bundle lies in /Applications or in the user's own Applications.
bool wordInstalled();

// "Microsoft Word", or TOLVI_WORD_PROC when set and not empty.
std::string wordProcessName();

// pgrep finds a process of exactly Word's name; any failure counts as no.
bool wordRunning();

// Every caller asks through this, so a test or the window can replace it.
extern std::function<bool()> checkWordRunning;

}  // namespace tolvi
