// The checks an extension package passes before anything of it is written:
// its entries' names and its manifest. Pure: no files, no archive library.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tolvi {

// The fields of an extension's manifest.json that the installer reads.
struct ExtManifest {
  std::string name;               // "name"
  std::string version;            // "version"
  long long manifestVersion = 0;  // "manifest_version"
};

// A normalised name that would land outside the folder it is unpacked into, or
// that another system reads as a drive or a folder separator.
bool escapes(const std::string& name);

// Arrays and objects nested deeper than limit, strings skipped: the JSON
// reader would hold a value for every level before it finds the fault.
bool nestedTooDeep(std::string_view text, size_t limit);

// The fields of a manifest.json, or nullopt when it is not JSON or a field
// has the wrong type. Missing fields stay empty.
std::optional<ExtManifest> decodeManifest(const std::string& text);

// Why a name is too long or too deep to unpack, or empty when it is not.
std::string nameTooBig(const std::string& stored, const std::string& normalised);

// Cleaned names that one file system may take for the same file: equal up to
// case, or up to Unicode normalisation (a Mac's file system ignores both).
// ASCII names compare exactly after lower-casing. Without Unicode's tables a
// name with other characters is compared by what neither case folding nor
// normalisation ever changes, its digits and . / _ -: a match with any
// other name counts as a clash, which may refuse an innocent name but never
// misses a real clash.
class NameClashes {
 public:
  // False when name clashes with one added before.
  bool add(const std::string& name);

 private:
  std::set<std::string> lowered_;         // ASCII names, lower case
  std::set<std::string> skeletons_;       // every name's skeleton
  std::set<std::string> otherSkeletons_;  // skeletons of the non-ASCII names
};

}  // namespace tolvi
