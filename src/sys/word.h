// Microsoft Word as the installer sees it: its sandbox container, the
// sideload folder it reads add-in manifests from, whether it is there and runs.
#pragma once

#include <string>
#include <string_view>

#include "base/machine.h"
#include "base/result.h"

namespace tolvi {

// home/Library/Containers/com.microsoft.Word/Data; on Windows Office's
// web-extension folder home/Microsoft/Office/16.0/Wef.
std::string wordContainer(const std::string& home);

// The add-in file in Word's sideload folder (…/Documents/wef/TolviUz.xml;
// on Windows in our own folder, ourFolder/TolviUz.xml); the name is fixed so
// that a new version replaces the old one.
std::string addinPath(const std::string& home);

// Moves the add-in file into the Trash as TolviUz.xml.<unix seconds> (or a
// free variant); when the Trash cannot take it the file is deleted, and only
// that deletion's failure is an error. Nothing reached through a link is
// moved or deleted (trashOrDelete).
Status removeAddinFile(const Machine& m, const std::string& path);

// A Word bundle lies in the machine's Applications folder or in the user's
// own; on Windows Word's App Paths entry names a file that exists (findApp).
bool wordInstalled(const Machine& m);

// Makes Word load the add-in file at manifestPath, whose Id is id: nothing to
// do on a Mac (Word reads its sideload folder); on Windows a value named id
// under Office's developer add-ins key names the file.
Status registerAddin(const Machine& m, std::string_view id, const std::string& manifestPath);
// Takes back what registerAddin did: only a value that names our add-in file
// is removed. An error only when such a value stays.
Status unregisterAddin(const Machine& m);
// What registerAddin made for id is in place (always on a Mac).
bool addinRegistered(const Machine& m, std::string_view id);

// Word's process name ("Microsoft Word"; "WINWORD.EXE" on Windows), unless
// the start-up names another for a test.
extern const std::string_view kWordProcess;

// A process of this user with exactly this name runs (any letter case on
// Windows); any failure counts as no.
bool processRunning(const std::string& name);

}  // namespace tolvi
