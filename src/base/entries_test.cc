// The single-entry operations of files.h that the layers above use in place
// of system calls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/paths.h"
#include "base/test_env.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;
using testing::put;
using testing::slurp;
using testing::TempDir;

// A folder with one entry of each kind, links never followed.
struct Kinds {
  TempDir tmp;
  Kinds() {
    put(tmp / "file", "12345");
    fs::create_directory(tmp / "folder");
    fs::create_symlink(tmp / "file", tmp / "link");
    fs::create_symlink(tmp / "gone", tmp / "dangling");
    fs::create_directory_symlink(tmp / "folder", tmp / "folderLink");
  }
};

TEST(EntryInfo, TellsKindsWithoutFollowingLinks) {
  Kinds k;
  auto dir = openDirBelow(k.tmp.path(), "");
  ASSERT_TRUE(dir);
  const struct {
    std::string name;
    EntryKind kind;
  } cases[] = {
      {"file", EntryKind::file},       {"folder", EntryKind::folder},   {"link", EntryKind::link},
      {"dangling", EntryKind::link},   {"folderLink", EntryKind::link}, {"missing", EntryKind::none},
  };
  for (const auto& c : cases) {
    auto byPath = entryInfo(k.tmp / c.name);
    auto byDir = entryInfoAt(dir->get(), c.name, k.tmp / c.name);
    ASSERT_TRUE(byPath && byDir) << c.name;
    EXPECT_EQ(byPath->kind, c.kind) << c.name;
    EXPECT_EQ(byDir->kind, c.kind) << c.name;
    EXPECT_EQ(byPath->mine, c.kind != EntryKind::none) << c.name;
  }
  EXPECT_EQ(entryInfo(k.tmp / "file")->size, 5u);

  // A file on the way is an error that names the call and the path.
  auto through = entryInfo(k.tmp / "file/x");
  ASSERT_FALSE(through);
  EXPECT_EQ(through.error().errnum, ENOTDIR);
  EXPECT_NE(through.error().text.find("lstat " + k.tmp / "file/x"), std::string::npos);
}

TEST(EntryInfo, IdentityIsTheEntryNotTheName) {
  TempDir tmp;
  put(tmp / "a", "x");
  put(tmp / "b", "x");
  fs::create_hard_link(tmp / "a", tmp / "a2");
  auto a = entryInfo(tmp / "a"), a2 = entryInfo(tmp / "a2"), b = entryInfo(tmp / "b");
  ASSERT_TRUE(a && a2 && b);
  EXPECT_TRUE(a->device == a2->device && a->inode == a2->inode);
  EXPECT_FALSE(a->device == b->device && a->inode == b->inode);
  auto fd = openFileAt(openDirBelow(tmp.path(), "")->get(), "a", tmp / "a");
  ASSERT_TRUE(fd);
  auto open = openInfo(fd->get(), tmp / "a");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->inode, a->inode);
}

TEST(ListDir, NamesEveryEntryWithItsKind) {
  Kinds k;
  using Got = std::vector<std::pair<std::string, EntryKind>>;
  auto sorted = [](const std::vector<DirEntry>& entries) {
    Got out;
    for (const auto& e : entries) out.emplace_back(e.name, e.kind);
    std::sort(out.begin(), out.end());
    return out;
  };
  const Got want = {{"dangling", EntryKind::link}, {"file", EntryKind::file},
                    {"folder", EntryKind::folder}, {"folderLink", EntryKind::link},
                    {"link", EntryKind::link}};
  auto byPath = listDir(k.tmp.path());
  ASSERT_TRUE(byPath);
  EXPECT_EQ(sorted(*byPath), want);
  // The descriptor stays open and serves a second listing whole.
  auto dir = openDirBelow(k.tmp.path(), "");
  ASSERT_TRUE(dir);
  for (int round = 0; round < 2; round++) {
    auto byFd = listDirAt(dir->get(), k.tmp.path());
    ASSERT_TRUE(byFd);
    EXPECT_EQ(sorted(*byFd), want) << round;
  }
  auto missing = listDir(k.tmp / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrKind::notFound);
  EXPECT_NE(missing.error().text.find("opendir " + k.tmp / "missing"), std::string::npos);
}

TEST(Remove, OneEntryNeverWhatALinkNames) {
  Kinds k;
  put(k.tmp / "folder/inner", "x");
  ASSERT_FALSE(removeFile(k.tmp / "link"));
  EXPECT_EQ(slurp(k.tmp / "file"), "12345");
  EXPECT_EQ(removeEmptyDir(k.tmp / "folder")->kind, ErrKind::exists);
  EXPECT_EQ(slurp(k.tmp / "folder/inner"), "x");

  auto dir = openDirBelow(k.tmp.path(), "");
  ASSERT_TRUE(dir);
  ASSERT_FALSE(removeAt(dir->get(), "folderLink", false, k.tmp / "folderLink"));
  EXPECT_EQ(removeAt(dir->get(), "inner", false, k.tmp / "inner")->kind, ErrKind::notFound);  // not in this folder
  fs::remove(k.tmp / "folder/inner");
  ASSERT_FALSE(removeAt(dir->get(), "folder", true, k.tmp / "folder"));
  EXPECT_FALSE(fs::exists(k.tmp / "folder"));
  EXPECT_EQ(removeFile(k.tmp / "missing")->kind, ErrKind::notFound);
}

TEST(MakeDir, OneFolderWithItsModeAndNeverOverAnEntry) {
  Kinds k;
  mode_t old = umask(077);  // narrower than the mode asked
  auto made = makeDir(k.tmp / "new", 0750);
  umask(old);
  ASSERT_FALSE(made);
  EXPECT_EQ(fs::status(k.tmp / "new").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  for (const char* name : {"new", "file", "dangling"}) {
    auto err = makeDir(k.tmp / name, 0700);
    ASSERT_TRUE(err) << name;
    EXPECT_EQ(err->errnum, EEXIST) << name;
  }
  EXPECT_FALSE(fs::exists(k.tmp / "gone"));  // the link's target was not made

  auto a = makeFreshDir(k.tmp / "scratch-"), b = makeFreshDir(k.tmp / "scratch-");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(baseName(*a).substr(0, 8), "scratch-");
  EXPECT_EQ(fs::status(*a).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Descriptors, ReadAppendCutAndLock) {
  Kinds k;
  auto dir = openDirBelow(k.tmp.path(), "");
  ASSERT_TRUE(dir);
  // Only a regular file opens, and never through a link.
  EXPECT_EQ(openFileAt(dir->get(), "link", k.tmp / "link").error().errnum, ELOOP);
  EXPECT_FALSE(openFileAt(dir->get(), "folder", k.tmp / "folder"));
  auto in = openFileAt(dir->get(), "file", k.tmp / "file");
  ASSERT_TRUE(in);
  char buf[16];
  auto n = readFd(in->get(), buf, sizeof buf, k.tmp / "file");
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "12345");
  EXPECT_EQ(*readFd(in->get(), buf, sizeof buf, k.tmp / "file"), 0u);  // the end

  EXPECT_FALSE(openAppend(k.tmp / "link", 0600));
  EXPECT_FALSE(openAppend(k.tmp / "folder", 0600));
  {
    auto out = openAppend(k.tmp / "log", 0600);
    ASSERT_TRUE(out);
    ASSERT_FALSE(writeFd(out->get(), "one\ntwo", k.tmp / "log"));
    ASSERT_FALSE(truncateFd(out->get(), 4, k.tmp / "log"));
    ASSERT_FALSE(writeFd(out->get(), "three\n", k.tmp / "log"));  // at the end, wherever reads stand
    ASSERT_FALSE(syncFd(out->get(), k.tmp / "log"));
  }
  EXPECT_EQ(slurp(k.tmp / "log"), "one\nthree\n");
  EXPECT_EQ(fs::status(k.tmp / "log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  auto first = openFileAt(dir->get(), "log", k.tmp / "log"), second = openFileAt(dir->get(), "log", k.tmp / "log");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(tryLock(first->get()));
  EXPECT_FALSE(tryLock(second->get()));
  *first = UniqueFd();
  EXPECT_TRUE(tryLock(second->get()));
}

TEST(RealPath, ResolvesLinksAndDots) {
  Kinds k;
  auto real = realPath(k.tmp.path());
  ASSERT_TRUE(real);
  EXPECT_EQ(*realPath(k.tmp / "folderLink/../link"), *real + "/file");
  EXPECT_EQ(realPath(k.tmp / "dangling").error().kind, ErrKind::notFound);
}

}  // namespace
}  // namespace tolvi
