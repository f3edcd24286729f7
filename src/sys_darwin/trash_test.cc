#include "sys/trash.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/test_env.h"

namespace tolvi {
namespace {

using testing::put;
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
  const std::string trash = trashPath(dir.path());
  ASSERT_FALSE(makeTrash(dir.path()));
  put(trash + "/Ext.1700000000", "old");
  put(trash + "/Ext.1700000000-2", "older");
  EXPECT_EQ(freeName(trash, "Ext.1700000000"), trash + "/Ext.1700000000-3");
  EXPECT_EQ(freeName(trash, "Other"), trash + "/Other");

  put(dir / "ext/manifest.json", "new");
  auto moved = moveToTrash(dir.path(), dir / "ext", "Ext.1700000000");
  ASSERT_TRUE(moved) << moved.error().text;
  EXPECT_EQ(*moved, trash + "/Ext.1700000000-3");
  EXPECT_EQ(slurp(*moved + "/manifest.json"), "new");
  EXPECT_EQ(slurp(trash + "/Ext.1700000000"), "old");
  EXPECT_EQ(slurp(trash + "/Ext.1700000000-2"), "older");
  EXPECT_FALSE(moveToTrash(dir.path(), dir / "gone", "Gone"));
}

// What trashOrDelete names an item in the Trash: its stem and the machine's
// clock, or the first free variant of that; whatever holds a name already,
// a file, a folder or a link, stays as it was.
TEST(TrashOrDelete, NamesByStemAndClockAndNeverReplaces) {
  const struct {
    const char* what;
    std::string stem;
    std::time_t now;
    std::vector<std::string> taken;  // "/" at the end: a folder; "@": a dangling link
    std::string want;
  } cases[] = {
      {"a free name", "TolviUz.xml", 1700000000, {}, "TolviUz.xml.1700000000"},
      {"another second", "TolviUz.xml", 1700000001, {"TolviUz.xml.1700000000"}, "TolviUz.xml.1700000001"},
      {"the second taken", "TolviUz.xml", 1700000000, {"TolviUz.xml.1700000000"}, "TolviUz.xml.1700000000-2"},
      {"the first gap", "Ext", 1700000000, {"Ext.1700000000", "Ext.1700000000-3"}, "Ext.1700000000-2"},
      {"every variant so far", "Ext", 1700000000, {"Ext.1700000000/", "Ext.1700000000-2/"}, "Ext.1700000000-3"},
      {"a link by that name", "Ext", 1700000000, {"@Ext.1700000000"}, "Ext.1700000000-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    Machine m = testing::testMachine(home.path());
    m.now = [t = c.now] { return t; };
    const std::string trash = home / ".Trash";
    for (const auto& name : c.taken) {
      if (name.starts_with("@")) {
        fs::create_directories(trash);
        ASSERT_EQ(symlink("nowhere", (trash + "/" + name.substr(1)).c_str()), 0);
      } else {
        put(trash + "/" + name + (name.ends_with("/") ? "mark" : ""), "taken");
      }
    }
    put(home / "Library/item/file", "mine");
    ASSERT_FALSE(trashOrDelete(m, home / "Library/item", c.stem));
    EXPECT_FALSE(fs::exists(home / "Library/item"));
    EXPECT_EQ(slurp(trash + "/" + c.want + "/file"), "mine");
    for (const auto& name : c.taken) {
      if (name.starts_with("@")) EXPECT_TRUE(fs::is_symlink(trash + "/" + name.substr(1)));
      else EXPECT_EQ(slurp(trash + "/" + name + (name.ends_with("/") ? "mark" : "")), "taken") << name;
    }
  }
}

// A Trash that is a link would send what is taken away out of the home
// folder: nothing goes through it, nothing is deleted for want of it, and the
// error names the link.
TEST(Trash, ALinkedTrashTakesNothingAndDeletesNothing) {
  TempDir home, outside;
  Machine m = testing::testMachine(home.path());
  ASSERT_EQ(symlink(outside.path().c_str(), (home / ".Trash").c_str()), 0);
  put(home / "Library/ext/manifest.json", "the user's");
  auto moved = moveToTrash(home.path(), home / "Library/ext", "Ext.1700000000");
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().link, home / ".Trash");
  EXPECT_EQ(moved.error().kind, ErrKind::refusedLink);
  auto err = trashOrDelete(m, home / "Library/ext", "Ext");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->link, home / ".Trash");
  EXPECT_EQ(slurp(home / "Library/ext/manifest.json"), "the user's");
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_TRUE(makeTrash(home.path()).has_value());
}

// What is reached through a link, on the way or at the item itself, is not
// ours: whether the Trash could take it or not, nothing is moved or deleted
// and the error names the link. Nor is anything outside the home touched.
TEST(TrashOrDelete, NothingThroughALinkNorOutsideTheHome) {
  const struct {
    const char* what;
    std::string link;  // below home, leading to the same place below outside
  } cases[] = {
      {"a folder further up", "Library"},
      {"the folder above", "Library/TolviUz"},
      {"the item itself", "Library/TolviUz/ext"},
  };
  const std::string item = "Library/TolviUz/ext";
  for (bool usable : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (usable ? "" : ", the Trash unusable"));
      TempDir home, outside;
      Machine m = testing::testMachine(home.path());
      if (!usable) put(home / ".Trash", "a file where the Trash should be");
      put(outside / (item + "/manifest.json"), "theirs");
      fs::create_directories(fs::path(home / c.link).parent_path());
      ASSERT_EQ(symlink((outside / c.link).c_str(), (home / c.link).c_str()), 0);
      auto err = trashOrDelete(m, home / item, "TolviUz-ext");
      ASSERT_TRUE(err);
      EXPECT_EQ(err->kind, ErrKind::refusedLink) << err->text;
      EXPECT_EQ(err->link, home / c.link);
      EXPECT_TRUE(fs::is_symlink(home / c.link));
      EXPECT_EQ(slurp(outside / (item + "/manifest.json")), "theirs");
      if (usable) EXPECT_FALSE(fs::exists(home / ".Trash"));
      else EXPECT_EQ(slurp(home / ".Trash"), "a file where the Trash should be");
    }
  }
  TempDir home, outside;
  put(outside / "x", "theirs");
  auto err = trashOrDelete(testing::testMachine(home.path()), outside / "x", "X");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, ErrKind::outsideHome) << err->text;
  EXPECT_EQ(slurp(outside / "x"), "theirs");
}

}  // namespace
}  // namespace tolvi
