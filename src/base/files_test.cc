#include "base/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/test_env.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;
using testing::put;
using testing::slurp;
using testing::TempDir;

mode_t modeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Everything in dir except the given names: a temporary file left behind shows here.
std::vector<std::string> others(const std::string& dir, const std::vector<std::string>& known) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename();
    if (std::find(known.begin(), known.end(), n) == known.end()) out.push_back(n);
  }
  return out;
}

TEST(ReadFileBounded, OnlyRegularFilesWithinTheCap) {
  TempDir tmp;
  put(tmp / "small", "12345");
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0644), 0);  // nobody writes: a blocking open would hang
  fs::create_directory(tmp / "dir");
  const struct {
    std::string path;
    size_t cap;
    bool ok;
    ErrKind kind;
  } cases[] = {
      {tmp / "small", 5, true, ErrKind::other},
      {tmp / "small", 4, false, ErrKind::tooLarge},
      {tmp / "fifo", kMaxRead, false, ErrKind::other},
      {"/dev/null", kMaxRead, false, ErrKind::other},
      {"/dev/zero", kMaxRead, false, ErrKind::other},
      {tmp / "dir", kMaxRead, false, ErrKind::other},
      {tmp / "missing", kMaxRead, false, ErrKind::notFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = readFileBounded(c.path, c.cap);
    EXPECT_EQ(r.ok(), c.ok);
    if (r) {
      EXPECT_EQ(*r, "12345");
      continue;
    }
    EXPECT_EQ(r.error().kind, c.kind) << r.error().text;
    EXPECT_NE(r.error().text.find(c.path), std::string::npos) << r.error().text;
  }
  EXPECT_FALSE(readFile(tmp / "fifo").ok());
}

// Callers decide on the kind alone, so each errno they tell apart must land in
// its own kind; the text and the errno stay as the system gave them.
TEST(SysError, KindFollowsTheErrno) {
  const struct {
    int err;
    ErrKind kind;
  } cases[] = {
      {ENOENT, ErrKind::notFound},    {EEXIST, ErrKind::exists},       {ENOTEMPTY, ErrKind::exists},
      {EACCES, ErrKind::refused},     {EPERM, ErrKind::refused},       {ELOOP, ErrKind::refusedLink},
      {ETIMEDOUT, ErrKind::timedOut}, {ENOTSUP, ErrKind::unsupported}, {ENOSYS, ErrKind::unsupported},
      {ENOTDIR, ErrKind::other},      {EISDIR, ErrKind::other},        {EXDEV, ErrKind::other},
      {EINVAL, ErrKind::other},       {EMFILE, ErrKind::other},        {0, ErrKind::other},
  };
  for (const auto& c : cases) {
    Error e = sysError("open", "/x", c.err);
    EXPECT_EQ(e.kind, c.kind) << c.err;
    EXPECT_EQ(e.errnum, c.err);
    EXPECT_EQ(e.text, std::string("open /x: ") + std::strerror(c.err));
  }
}

// Links to a file of the user's at the destination, at the fixed name beside
// it that writers once used and at a name of the kind this one uses, and a
// stale file at a fixed name: nothing is written through a link, and what
// stands at a fixed name stays as it was.
TEST(WriteFileSafe, NeverWritesThroughALink) {
  TempDir tmp;
  const std::string dir = tmp / "dest", victim = tmp / "victim";
  put(victim, "the user's own file");
  fs::create_directory(dir);
  const std::vector<std::string> links = {"a.xml.tmp", "a.xml.tmp-abcd1234", "b.xml"};
  for (const auto& n : links) fs::create_symlink(victim, dir + "/" + n);
  put(dir + "/c.xml.tmp", "stale");
  for (const char* n : {"a.xml", "b.xml", "c.xml"}) ASSERT_FALSE(writeFileSafe(dir + "/" + n, n, 0644)) << n;
  EXPECT_EQ(slurp(victim), "the user's own file");
  for (const char* n : {"a.xml", "b.xml", "c.xml"}) {
    EXPECT_TRUE(S_ISREG(modeOf(dir + "/" + n))) << n;
    EXPECT_EQ(slurp(dir + "/" + n), n);
  }
  EXPECT_EQ(fs::read_symlink(dir + "/a.xml.tmp"), victim);
  EXPECT_EQ(slurp(dir + "/c.xml.tmp"), "stale");
  EXPECT_EQ(others(dir, {"a.xml", "a.xml.tmp", "a.xml.tmp-abcd1234", "b.xml", "c.xml", "c.xml.tmp"}),
            std::vector<std::string>{});
}

#ifdef __linux__
// The names files were created under in the folder watched by fd, in order.
std::vector<std::string> created(int fd) {
  std::vector<std::string> names;
  alignas(struct inotify_event) char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    for (ssize_t i = 0; i < n;) {
      const auto* e = reinterpret_cast<const struct inotify_event*>(buf + i);
      if ((e->mask & IN_CREATE) && e->len > 0) names.emplace_back(e->name);
      i += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
    }
  return names;
}

// Each write fills a file of a new name beside the target, never the fixed
// name of old, and that name is gone when the write is over. What a write
// stopped before its rename leaves there, the next write takes away.
TEST(WriteFileSafe, WritesThroughAFreshNameThatNeverStays) {
  TempDir tmp;
  UniqueFd watcher(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  const int watch = watcher.get();
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, tmp.path().c_str(), IN_CREATE), 0);

  ASSERT_FALSE(writeFileSafe(tmp / "f.xml", "one", 0644));
  std::vector<std::string> first = created(watch);
  ASSERT_EQ(first.size(), 1u) << ::testing::PrintToString(first);
  const std::string fresh = first[0];
  EXPECT_NE(fresh, "f.xml.tmp");
  EXPECT_TRUE(fresh.starts_with("f.xml")) << fresh;  // beside the file, named after it
  EXPECT_EQ(others(tmp.path(), {"f.xml"}), std::vector<std::string>{});

  // As a write killed before its rename leaves it.
  put(tmp / fresh, "half");
  (void)created(watch);
  ASSERT_FALSE(writeFileSafe(tmp / "f.xml", "two", 0644));
  std::vector<std::string> second = created(watch);
  ASSERT_EQ(second.size(), 1u) << ::testing::PrintToString(second);
  EXPECT_NE(second[0], fresh);
  EXPECT_EQ(slurp(tmp / "f.xml"), "two");
  EXPECT_EQ(others(tmp.path(), {"f.xml"}), std::vector<std::string>{});
}
#endif

// Every part of a path below its root is looked at, the last one too; the
// first link met is named.
TEST(CheckNoLinks, NamesTheFirstLinkBelowTheRoot) {
  TempDir dir, outside;
  fs::create_directories(dir / "root/a/b");
  fs::create_directories(outside / "x/y");
  ASSERT_EQ(symlink(outside.path().c_str(), (dir / "root/a/l").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), (dir / "rootlink").c_str()), 0);
  const std::string root = dir / "root";
  const struct {
    std::string path, root, link;
    int errnum;
  } cases[] = {
      {root + "/a/b", root, "", 0},
      {root + "/a/b/not/yet", root, "", 0},
      {root, root, "", 0},
      {root + "/a/l", root, root + "/a/l", ELOOP},
      {root + "/a/l/x/y", root, root + "/a/l", ELOOP},
      {root + "//a/./l/x", root + "/", root + "/a/l", ELOOP},
      {dir / "rootlink/x", dir / "rootlink", "", 0},  // the root itself is not looked at
      {dir / "elsewhere", root, "", EXDEV},
      {root + "/../root/a", root, "", 0},
      {root + "x/a", root, "", EXDEV},
  };
  for (const auto& c : cases) {
    Status err = checkNoLinks(c.path, c.root);
    EXPECT_EQ(err ? err->errnum : 0, c.errnum) << c.path;
    EXPECT_EQ(err ? err->link : "", c.link) << c.path;
    if (err) {
      EXPECT_EQ(err->kind, c.errnum == ELOOP ? ErrKind::refusedLink : ErrKind::outsideHome) << c.path;
    }
  }
}

TEST(WriteFileSafe, ModesWhateverTheUmask) {
  TempDir tmp;
  mode_t old = umask(077);
  auto e1 = writeFileSafe(tmp / "x/y/installed", "a", 0644);
  auto e2 = writeFileSafe(tmp / "x/y/backup", "b", 0600);
  umask(old);
  ASSERT_FALSE(e1);
  ASSERT_FALSE(e2);
  EXPECT_EQ(modeOf(tmp / "x/y/installed") & 07777, 0644u);
  EXPECT_EQ(modeOf(tmp / "x/y/backup") & 07777, 0600u);
  EXPECT_EQ(modeOf(tmp / "x/y") & 07777, 0755u);
}

TEST(WriteFileSafe, FailureLeavesNoTemporaryFile) {
  TempDir tmp;
  put(tmp / "blocked/inside", "x");  // a folder where the file should go
  auto err = writeFileSafe(tmp / "blocked", "data", 0644);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->errnum, EISDIR) << err->text;  // the rename over the folder, at the end
  EXPECT_EQ(others(tmp.path(), {"blocked"}), std::vector<std::string>{});
  put(tmp / "file", "x");
  EXPECT_TRUE(writeFileSafe(tmp / "file/under", "x", 0644));  // a file where a folder must go
}

// Fresh files that killed runs left for the same file go with the next write;
// one that a live writer holds, and names of any other shape, stay.
TEST(WriteFileSafe, TakesAwayTheFreshFilesOfKilledRuns) {
  TempDir tmp;
  for (const char* n : {"f.xml.tmp-abcd1234", "f.xml.tmp-0000zzzz", "f.xml.tmp-live0000", "f.xml.tmp-abc",
                        "f.xml.tmp-ABCD1234", "g.xml.tmp-abcd1234", "f.xml.tmp-abcd12345"})
    put(tmp / n, "half");
  int live = open((tmp / "f.xml.tmp-live0000").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  ASSERT_FALSE(writeFileSafe(tmp / "f.xml", "whole", 0644));
  close(live);
  auto left = others(tmp.path(), {"f.xml"});
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"f.xml.tmp-ABCD1234", "f.xml.tmp-abc", "f.xml.tmp-abcd12345",
                                            "f.xml.tmp-live0000", "g.xml.tmp-abcd1234"}));
  removeStaleTemps(tmp / "f.xml");  // no live writer any more
  EXPECT_FALSE(fs::exists(tmp / "f.xml.tmp-live0000"));
  EXPECT_EQ(slurp(tmp / "f.xml"), "whole");
}

TEST(ExchangePaths, SwapsTwoFoldersInOneStep) {
  TempDir tmp;
  put(tmp / "a/x", "from a");
  put(tmp / "b/y", "from b");
  Status r = exchangePaths(tmp / "a", tmp / "b");
  if (r && r->kind == ErrKind::unsupported) GTEST_SKIP() << r->text;
  ASSERT_FALSE(r) << r->text;
  EXPECT_EQ(slurp(tmp / "a/y"), "from b");
  EXPECT_EQ(slurp(tmp / "b/x"), "from a");
  // A missing side is a failure like any other, not a file system that cannot swap.
  r = exchangePaths(tmp / "a", tmp / "missing");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, ErrKind::notFound) << r->text;
  EXPECT_EQ(slurp(tmp / "a/y"), "from b");
}

TEST(WriteFileSafe, RefusesAFolderOutsideWithin) {
  TempDir home, outside;
  // The destination folder, or a folder above it, is a link that leads out.
  fs::create_directories(home / "Library/Containers");
  fs::create_symlink(outside.path(), home / "Library/Containers/wef");
  fs::create_symlink(outside.path(), home / "Fonts");
  for (const std::string& path : {home / "Library/Containers/wef/TolviUz.xml",
                                  home / "Fonts/sub/dir/font.ttf", outside / "direct.xml"}) {
    SCOPED_TRACE(path);
    auto err = writeFileSafe(path, "x", 0644, home.path());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->kind, ErrKind::outsideHome) << err->text;
    EXPECT_NE(err->text.find(path.substr(0, path.find_last_of('/'))), std::string::npos) << err->text;
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
  // Links that stay inside are fine.
  fs::create_directories(home / "real");
  fs::create_symlink(home / "real", home / "inside");
  EXPECT_FALSE(writeFileSafe(home / "inside/f", "x", 0644, home.path()));
  EXPECT_EQ(slurp(home / "real/f"), "x");
}

TEST(CopyFileSafe, StreamsARegularFileOnly) {
  TempDir tmp;
  std::string big(3 << 20, 'q');
  big += "end";
  put(tmp / "db", big);
  ASSERT_FALSE(copyFileSafe(tmp / "db", tmp / "backup/db", 0600));
  EXPECT_EQ(slurp(tmp / "backup/db"), big);
  EXPECT_EQ(modeOf(tmp / "backup/db") & 07777, 0600u);
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0644), 0);
  fs::create_symlink(tmp / "db", tmp / "link");
  EXPECT_TRUE(copyFileSafe(tmp / "fifo", tmp / "backup/fifo", 0600));
  EXPECT_TRUE(copyFileSafe(tmp / "link", tmp / "backup/link", 0600));
  EXPECT_EQ(others(tmp / "backup", {"db"}), std::vector<std::string>{});
}

TEST(MakeDirs, ANameOfVeryManyPartsIsAnErrorNotACrash) {
  TempDir tmp;
  std::string deep = tmp.path();
  for (int i = 0; i < 60000; i++) deep += "/a";
  auto err = makeDirs(deep, 0755);
  EXPECT_TRUE(err);  // longer than any path the system takes
  ASSERT_FALSE(makeDirs(tmp / "p/q//r/", 0700));
  EXPECT_TRUE(fs::is_directory(tmp / "p/q/r"));
  EXPECT_EQ(modeOf(tmp / "p/q") & 07777, 0700u);
}

}  // namespace
}  // namespace tolvi
