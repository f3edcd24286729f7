// A read-only file tree: relative names answered with bytes, or an error for a
// name it does not hold. The carried trees are compiled into the executable.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvi {

struct TreeEntry {
  std::string_view name;
  std::string_view data;
};

class FileTree {
 public:
  // entries need not be sorted; the views must outlive the tree.
  explicit FileTree(std::vector<TreeEntry> entries);
  // A tree that owns its bytes (tests, generated trees).
  static std::shared_ptr<const FileTree> fromMap(std::map<std::string, std::string> files);

  Result<std::string_view> read(std::string_view name) const;
  // The part of the tree below folder `dir`, names without "dir/"; an error
  // when nothing lies below it.
  Result<std::shared_ptr<const FileTree>> sub(std::string_view dir) const;
  std::vector<std::string_view> names() const;

 private:
  std::vector<TreeEntry> entries_;  // sorted by name
  std::shared_ptr<const std::map<std::string, std::string>> owned_;
};

// The carried files: "payload/..." seen from inside that folder; null when
// the executable was built without them (it then fetches them from the site).
std::shared_ptr<const FileTree> payload();
// The part of all below "payload/", or null when nothing lies there.
std::shared_ptr<const FileTree> payloadOf(const FileTree& all);
// The window's brand files, by full name ("embed/brand.css").
std::shared_ptr<const FileTree> brand();

}  // namespace tolvi
