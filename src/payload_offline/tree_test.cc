#include "payload_offline/tree.h"

#include <gtest/gtest.h>

namespace tolvi {
namespace {

TEST(FileTree, ReadSubAndMissing) {
  auto t = FileTree::fromMap({{"payload/a.txt", "A"}, {"payload/fonts/b", ""}, {"embed/c", "C"}});
  auto sub = t->sub("payload");
  ASSERT_TRUE(sub);
  EXPECT_EQ(*(*sub)->read("a.txt"), "A");
  auto empty = (*sub)->read("fonts/b");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
  EXPECT_FALSE((*sub)->read("embed/c"));
  EXPECT_FALSE((*sub)->read("fonts"));
  EXPECT_FALSE(t->sub("nothing"));
}

TEST(FileTree, PayloadOfATreeWithoutOneIsNull) {
  auto online = FileTree::fromMap({{"embed/brand.css", "b"}, {"payloads/x", "x"}});
  EXPECT_EQ(payloadOf(*online), nullptr);
  auto carried = FileTree::fromMap({{"payload/manifest.xml", "m"}, {"embed/brand.css", "b"}});
  auto tree = payloadOf(*carried);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->names(), std::vector<std::string_view>{"manifest.xml"});
}

TEST(FileTree, CarriedPayloadHoldsTheManifest) {
  auto m = payload()->read("manifest.xml");
  ASSERT_TRUE(m);
  EXPECT_NE(m->find("<OfficeApp"), std::string_view::npos);
  EXPECT_FALSE(payload()->read("embed/brand.css"));
  EXPECT_TRUE(brand()->read("embed/brand.css"));
}

}  // namespace
}  // namespace tolvi
