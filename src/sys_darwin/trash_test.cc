#include "sys_darwin/trash.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/test_env.h"

namespace tolvi {
namespace {

using testing::put;
using testing::ScopedEnv;
using testing::slurp;
using testing::TempDir;
namespace fs = std::filesystem;

// Free names stay within the 255-byte name limit: the stem is cut, at a
// character boundary, and the "-n" always kept.
TEST(FreeName, VariantsStayWithinTheNameLimit) {
  const std::string a253(253, 'a'), a255(255, 'a');
  // "ʻ" is two bytes: 126 of them after "ab" make 254 bytes.
  std::string wide = "ab";
  for (int i = 0; i < 126; i++) wide += "ʻ";
  const struct {
    std::string name;
    int n;
    std::string want;
  } cases[] = {
      {"x.json", 1, "x.json"},
      {"x.json", 2, "x.json-2"},
      {a253, 2, a253 + "-2"},
      {a255, 2, a253 + "-2"},
      {a255, 10, std::string(252, 'a') + "-10"},
      {wide, 2, wide.substr(0, 252) + "-2"},   // 253 would split a "ʻ"
      {wide, 10, wide.substr(0, 252) + "-10"},
  };
  for (const auto& c : cases) {
    std::string got = freeNameVariant(c.name, c.n);
    EXPECT_EQ(got, c.want) << c.name.size() << " " << c.n;
    EXPECT_LE(got.size(), 255u);
  }
}

// A trace with a name of the full 255 bytes whose name is taken in the
// backup still moves, under a shortened free name.
TEST(FreeName, ALongNameThatIsTakenStillMoves) {
  TempDir src, dst;
  const std::string name(255, 'n');
  put(dst / name, "there first");
  put(src / name, "moving");
  auto moved = moveInto(src / name, dst.path(), name);
  ASSERT_TRUE(moved.ok()) << moved.error().text;
  EXPECT_EQ(*moved, dst / (std::string(253, 'n') + "-2"));
  EXPECT_EQ(slurp(*moved), "moving");
  EXPECT_EQ(slurp(dst / name), "there first");
  EXPECT_FALSE(fs::exists(src / name));
}

TEST(Trash, TakenNamesAreNeverReplaced) {
  TempDir dir;
  ScopedEnv home("HOME", dir.path());
  ASSERT_FALSE(makeTrash());
  put(trashDir() + "/Ext.1700000000", "old");
  put(trashDir() + "/Ext.1700000000-2", "older");
  EXPECT_EQ(freeName(trashDir(), "Ext.1700000000"), trashDir() + "/Ext.1700000000-3");
  EXPECT_EQ(freeName(trashDir(), "Other"), trashDir() + "/Other");

  put(dir / "ext/manifest.json", "new");
  auto moved = moveToTrash(dir / "ext", "Ext.1700000000");
  ASSERT_TRUE(moved) << moved.error().text;
  EXPECT_EQ(*moved, trashDir() + "/Ext.1700000000-3");
  EXPECT_EQ(slurp(*moved + "/manifest.json"), "new");
  EXPECT_EQ(slurp(trashDir() + "/Ext.1700000000"), "old");
  EXPECT_EQ(slurp(trashDir() + "/Ext.1700000000-2"), "older");
  EXPECT_FALSE(moveToTrash(dir / "gone", "Gone"));
}

// A Trash that is a link would send what is taken away out of the home
// folder: nothing goes through it, nothing is deleted for want of it, and the
// error names the link.
TEST(Trash, ALinkedTrashTakesNothingAndDeletesNothing) {
  TempDir home, outside;
  ScopedEnv env("HOME", home.path());
  ASSERT_EQ(symlink(outside.path().c_str(), (home / ".Trash").c_str()), 0);
  put(home / "Library/ext/manifest.json", "the user's");
  auto moved = moveToTrash(home / "Library/ext", "Ext.1700000000");
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().link, home / ".Trash");
  EXPECT_EQ(moved.error().kind, ErrKind::refusedLink);
  auto err = trashOrDelete(home / "Library/ext", "Ext");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->link, home / ".Trash");
  EXPECT_EQ(slurp(home / "Library/ext/manifest.json"), "the user's");
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_TRUE(makeTrash().has_value());
}

}  // namespace
}  // namespace tolvi
