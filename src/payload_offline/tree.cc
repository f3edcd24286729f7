#include "payload_offline/tree.h"

#include <algorithm>

namespace tolvi {

FileTree::FileTree(std::vector<TreeEntry> entries) : entries_(std::move(entries)) {
  std::sort(entries_.begin(), entries_.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.name < b.name; });
}

std::shared_ptr<const FileTree> FileTree::fromMap(std::map<std::string, std::string> files) {
  auto owned = std::make_shared<const std::map<std::string, std::string>>(std::move(files));
  std::vector<TreeEntry> entries;
  for (const auto& [name, data] : *owned) entries.push_back({name, data});
  auto tree = std::make_shared<FileTree>(std::move(entries));
  tree->owned_ = owned;
  return tree;
}

Result<std::string_view> FileTree::read(std::string_view name) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const TreeEntry& e, std::string_view n) { return e.name < n; });
  if (it == entries_.end() || it->name != name)
    return Error{"open " + std::string(name) + ": file does not exist", ErrKind::notFound};
  return it->data;
}

Result<std::shared_ptr<const FileTree>> FileTree::sub(std::string_view dir) const {
  std::string prefix = std::string(dir) + "/";
  std::vector<TreeEntry> below;
  for (const auto& e : entries_)
    if (e.name.size() > prefix.size() && e.name.substr(0, prefix.size()) == prefix)
      below.push_back({e.name.substr(prefix.size()), e.data});
  if (below.empty()) return Error{"sub " + std::string(dir) + ": file does not exist", ErrKind::notFound};
  auto tree = std::make_shared<FileTree>(std::move(below));
  tree->owned_ = owned_;
  return std::shared_ptr<const FileTree>(tree);
}

std::vector<std::string_view> FileTree::names() const {
  std::vector<std::string_view> out;
  for (const auto& e : entries_) out.push_back(e.name);
  return out;
}

}  // namespace tolvi
