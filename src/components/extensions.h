// The browser extensions: unpacked into folders of their own below
// Application Support (never into a browser), checked, taken away into the
// Trash. The browsers they are for live in components/browsers.h.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/result.h"
#include "components/package_check.h"
#include "core/setup.h"

namespace tolvi {

// Base name of the extension packages: "install/zarqolam-chrome.zip", ….
inline constexpr std::string_view extName = "zarqolam";

// One extension kind: its package's file-name suffix, its unpacked folder's
// name and the label the drivers print.
struct ExtKind {
  std::string_view kind;   // "ext", "ffext"
  std::string_view zip;    // appended to extName
  std::string_view dir;    // below extBase(home)
  std::string_view label;  // "Chrome / Edge", "Firefox"
};

inline constexpr std::array<ExtKind, 2> extKinds{{
    {"ext", "-chrome.zip", "browser-extension", "Chrome / Edge"},
    {"ffext", "-firefox.zip", "browser-extension-firefox", "Firefox"},
}};

// The row of kind, or nullptr for a kind outside the table.
const ExtKind* findExtKind(std::string_view kind);

// home/Library/Application Support/TolviUz.
std::string extBase(const std::string& home);
// extBase(home) joined with the kind's folder; extBase(home) itself for an
// unknown kind.
std::string extDir(const std::string& home, std::string_view kind);

struct ExtState {
  std::string version;     // may be empty although installed
  bool installed = false;  // the kind folder holds a readable manifest.json
};
// Never fails: anything unreadable, or reached through a link below home,
// counts as not installed.
ExtState extInstalled(const std::string& home, std::string_view kind);

// Unpacks the kind's package (read through s.get) into a staging folder and
// swaps it in for the kind folder as a whole (the machine's exchange, or its
// renames where the file system cannot exchange). Returns the manifest's version.
// On any error the kind folder is left as it was and no staging folder stays.
// A link on the way from home to the kind folder, or at it or its staging or
// previous-copy name, is an error naming it, and nothing is made or removed.
Result<std::string> installExt(const Setup& s, std::string_view kind);

struct ExtRemoval {
  bool gone = false;  // there was a kind folder to take away
  Status err;
};
// Moves the kind folder into the Trash (or deletes it when that fails). A
// link on the way from home to it, or in its place, is an error naming it and
// nothing is moved or deleted.
ExtRemoval removeExt(const Machine& m, std::string_view kind);

// Moves the folder at path into home/.Trash as "TolviUz-<last element>.<unix
// seconds>" (a free variant of it when taken; nothing in the Trash is ever
// replaced). When the Trash cannot be made or the move fails, the folder is
// deleted and the deletion's error, if any, is returned.
Status discardFolder(const Machine& m, const std::string& path);

}  // namespace tolvi
