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

// With within set, a link anywhere from within down to the file is refused,
// wherever it leads, and named; a path outside within is refused too.
TEST(WriteFileSafe, RefusesEveryLinkBelowWithin) {
  TempDir home, outside;
  fs::create_directories(home / "real");
  put(home / "real/own.txt", "the user's");
  const struct {
    const char* what;
    std::string link, target, path;  // link made at home/link when set
    ErrKind kind;
  } cases[] = {
      {"a folder above, out of the home", "Library/Containers", outside.path(), "Library/Containers/wef/TolviUz.xml",
       ErrKind::refusedLink},
      {"the folder itself, out of the home", "Fonts", outside.path(), "Fonts/font.ttf", ErrKind::refusedLink},
      {"a folder above, inside the home", "inside", home / "real", "inside/sub/f", ErrKind::refusedLink},
      {"the file itself", "real/f.xml", home / "real/own.txt", "real/f.xml", ErrKind::refusedLink},
      {"a dangling file link", "real/g.xml", home / "nowhere", "real/g.xml", ErrKind::refusedLink},
      {"no link, a path outside", "", "", outside / "direct.xml", ErrKind::outsideHome},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = c.path.starts_with("/") ? c.path : home / c.path;
    if (!c.link.empty()) {
      fs::create_directories(fs::path(home / c.link).parent_path());
      fs::create_symlink(c.target, home / c.link);
    }
    auto err = writeFileSafe(path, "x", 0644, home.path());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->kind, c.kind) << err->text;
    EXPECT_EQ(err->link, c.link.empty() ? "" : home / c.link);
    if (!c.link.empty()) {
      EXPECT_TRUE(fs::is_symlink(home / c.link));
    }
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
  auto left = others(home / "real", {});
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, std::vector<std::string>({"f.xml", "g.xml", "own.txt"}));
  EXPECT_EQ(slurp(home / "real/own.txt"), "the user's");
  EXPECT_FALSE(fs::exists(home / "nowhere"));
  // Without a link the file goes in, folders and all.
  EXPECT_FALSE(writeFileSafe(home / "plain/sub/f", "x", 0644, home.path()));
  EXPECT_EQ(slurp(home / "plain/sub/f"), "x");
}

// A file read below a root: no link on any part below the root, the file's
// own name too; the root itself may be one.
TEST(ReadFileBelow, FollowsNoLinkBelowTheRoot) {
  TempDir dir, outside;
  const std::string root = dir / "home";
  put(root + "/a/b/f", "inside");
  put(outside / "b/f", "outside");
  fs::create_symlink(outside.path(), root + "/linked");
  fs::create_symlink(outside / "b/f", root + "/a/b/filelink");
  fs::create_symlink(root, dir / "rootlink");
  const struct {
    std::string path, root, want, link;
    ErrKind kind;
  } cases[] = {
      {root + "/a/b/f", root, "inside", "", ErrKind::other},
      {dir / "rootlink/a/b/f", dir / "rootlink", "inside", "", ErrKind::other},
      {root + "/linked/b/f", root, "", root + "/linked", ErrKind::refusedLink},
      {root + "/a/b/filelink", root, "", root + "/a/b/filelink", ErrKind::refusedLink},
      {root + "/a/b/missing", root, "", "", ErrKind::notFound},
      {root + "/a/b", root, "", "", ErrKind::other},  // a folder is no file
      {outside / "b/f", root, "", "", ErrKind::outsideHome},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = readFileBelow(c.path, c.root);
    if (!c.want.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().text;
      EXPECT_EQ(*got, c.want);
      continue;
    }
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().kind, c.kind) << got.error().text;
    EXPECT_EQ(got.error().link, c.link);
  }
}

// The folder a test moves things in: a file "f", a folder "d" with a file in
// it, and the targets "to-…".
struct MoveDir {
  TempDir tmp;
  MoveDir() {
    put(tmp / "f", "file");
    put(tmp / "d/in", "folder");
  }
  Status move(const RenameCalls& calls, const std::string& from, const std::string& to) const {
    UniqueFd dir(open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return renameNewWith(calls, dir.get(), from, dir.get(), to, tmp / to);
  }
};

// The exclusive rename as a file system without it answers: each errno that
// means so; the fallback moves a file by a hard link and a folder by a look
// and a rename, and never replaces what is at the target.
TEST(RenameNew, WithoutTheExclusiveRenameNothingIsReplaced) {
  for (int lacking : {EINVAL, ENOTSUP, EOPNOTSUPP, ENOSYS}) {
    SCOPED_TRACE(std::strerror(lacking));
    int links = 0;
    RenameCalls calls = systemRenameCalls();
    calls.exclusive = [lacking](int, const char*, int, const char*) {
      errno = lacking;
      return -1;
    };
    calls.link = [&links, real = calls.link](int fd, const char* from, int toFd, const char* to) {
      links++;
      return real(fd, from, toFd, to);
    };
    const struct {
      const char* from;
      const char* taken;  // what stands at the target first: "" nothing, "file", "dir", "link"
      bool linked;        // moved by a hard link
    } cases[] = {
        {"f", "", true},  {"f", "file", true},  {"f", "dir", true},  {"f", "link", true},
        {"d", "", false}, {"d", "file", false}, {"d", "dir", false}, {"d", "link", false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.from) + " onto " + (*c.taken ? c.taken : "nothing"));
      MoveDir m;
      const std::string to = m.tmp / "to";
      if (std::string(c.taken) == "file") put(to, "theirs");
      if (std::string(c.taken) == "dir") put(to + "/theirs", "theirs");
      if (std::string(c.taken) == "link") fs::create_symlink("nowhere", to);
      links = 0;
      Status err = m.move(calls, c.from, "to");
      EXPECT_EQ(links, c.linked ? 1 : 0);
      std::string moved = std::string(c.from) == "f" ? to : to + "/in";
      if (!*c.taken) {
        ASSERT_FALSE(err) << err->text;
        EXPECT_EQ(slurp(moved), std::string(c.from) == "f" ? "file" : "folder");
        EXPECT_FALSE(fs::exists(fs::symlink_status(m.tmp / c.from)));
        continue;
      }
      ASSERT_TRUE(err);
      EXPECT_EQ(err->errnum, EEXIST) << err->text;
      EXPECT_EQ(err->kind, ErrKind::exists);
      EXPECT_TRUE(fs::exists(m.tmp / c.from));
      if (std::string(c.taken) == "file") {
        EXPECT_EQ(slurp(to), "theirs");
      }
      if (std::string(c.taken) == "dir") {
        EXPECT_EQ(slurp(to + "/theirs"), "theirs");
      }
      if (std::string(c.taken) == "link") {
        EXPECT_EQ(fs::read_symlink(to), "nowhere");
      }
    }
  }
}

// A file that cannot be hard-linked moves by a look and a rename, as a
// folder does; other failures of the link, or of the exclusive rename, are
// the move's failure, and nothing moves.
TEST(RenameNew, FailuresThatAreNoMissingFeatureStop) {
  auto failing = [](int e) {
    return [e](int, const char*, int, const char*) {
      errno = e;
      return -1;
    };
  };
  const struct {
    const char* what;
    int exclusive, link;  // errno of each; 0: the system's own
    int want;             // errno of the move; 0: moved
  } cases[] = {
      {"no hard links (EPERM)", ENOTSUP, EPERM, 0},
      {"no hard links (EOPNOTSUPP)", ENOSYS, EOPNOTSUPP, 0},
      {"too many links", EINVAL, EMLINK, 0},
      {"the link refused otherwise", EINVAL, EACCES, EACCES},
      {"the exclusive rename refused", EACCES, 0, EACCES},
      {"another device", EXDEV, 0, EXDEV},
      {"the target taken", EEXIST, 0, EEXIST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MoveDir m;
    RenameCalls calls = systemRenameCalls();
    calls.exclusive = failing(c.exclusive);
    if (c.link) calls.link = failing(c.link);
    Status err = m.move(calls, "f", "to");
    EXPECT_EQ(err ? err->errnum : 0, c.want) << (err ? err->text : "");
    EXPECT_EQ(fs::exists(m.tmp / "to"), c.want == 0);
    EXPECT_EQ(fs::exists(m.tmp / "f"), c.want != 0);
    if (c.want == 0) {
      EXPECT_EQ(slurp(m.tmp / "to"), "file");
    }
  }
}

// The system's own exclusive rename, as the installer calls it.
TEST(RenameNew, OnThisFileSystem) {
  MoveDir m;
  put(m.tmp / "taken", "theirs");
  Status err = renameNew(m.tmp / "f", m.tmp / "taken");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->errnum, EEXIST);
  EXPECT_NE(err->text.find(m.tmp / "f"), std::string::npos) << err->text;
  EXPECT_EQ(slurp(m.tmp / "taken"), "theirs");
  ASSERT_FALSE(renameNew(m.tmp / "f", m.tmp / "free"));
  ASSERT_FALSE(renameNew(m.tmp / "d", m.tmp / "free-d"));
  EXPECT_EQ(slurp(m.tmp / "free"), "file");
  EXPECT_EQ(slurp(m.tmp / "free-d/in"), "folder");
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
