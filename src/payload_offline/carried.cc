// The trees compiled into the executable; the table comes from the build.
#include "payload_offline/tree.h"

namespace tolvi {
extern const TreeEntry kCarried[];
extern const size_t kCarriedCount;

namespace {
const FileTree& carried() {
  static const FileTree tree(std::vector<TreeEntry>(kCarried, kCarried + kCarriedCount));
  return tree;
}
}  // namespace

std::shared_ptr<const FileTree> payloadOf(const FileTree& all) {
  auto sub = all.sub("payload");
  return sub ? sub.value() : nullptr;
}

std::shared_ptr<const FileTree> payload() {
  static const std::shared_ptr<const FileTree> tree = payloadOf(carried());
  return tree;
}

std::shared_ptr<const FileTree> brand() {
  static const std::shared_ptr<const FileTree> tree = [] {
    std::vector<TreeEntry> entries;
    for (auto name : carried().names())
      if (name.substr(0, 6) == "embed/") entries.push_back({name, *carried().read(name)});
    return std::make_shared<const FileTree>(std::move(entries));
  }();
  return tree;
}

}  // namespace tolvi
