#include "leftovers/leftovers.h"
#include "sys/backup_layout.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/site.h"
#include "base/test_env.h"

namespace tolvi {
namespace {

using testing::put;
using testing::TempDir;
namespace fs = std::filesystem;

// The prefixes are relative to home and end in a slash, so a plant only appends its name. R1 to R6
// stand in the order in which traceRoots must return its roots.
const std::string kC = "Library/Containers/com.microsoft.Word/Data/";
const std::string kH = "Library/Containers/com.Microsoft.OsfWebHost/Data/Library/";
const std::string R1 = kC + "Documents/wef/";
const std::string R2 = kC + "Library/Application Support/Microsoft/Office/16.0/Wef/";
const std::string R3 = kC + "Library/WebKit/";
const std::string R4 = kC + "Library/Caches/WebKit/";
const std::string R5 = kH + "WebKit/";
const std::string R6 = kH + "Caches/WebKit/";
const std::string kId = kAddinId;
const std::string kHost = "tolvimar.uz";

// toupper is undefined for negative values other than EOF, hence the cast of each char to unsigned
// char first.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}
// Puts a zero byte after each character, which is little-endian UTF-16 for ASCII text only: "ab"
// becomes 61 00 62 00.
std::string utf16(const std::string& s) {
  std::string out;
  for (char c : s) out += std::string{c, '\0'};
  return out;
}
// size bytes of filler with text at offset.
std::string sized(size_t size, const std::string& text = "", size_t at = 0) {
  // The result keeps its size only while at + text.size() stays within size; otherwise replace
  // makes the string longer. sized(100, kOrigin, 10) puts the 13 bytes of kOrigin at offsets 10 to
  // 22 and still gives 100 bytes.
  std::string s(size, 'x');
  s.replace(at, text.size(), text);
  return s;
}
// The explicit lengths matter: without one, "\0" would convert to an empty string and the closing
// zero byte would be lost.
const std::string kOrigin = std::string("\x01", 1) + kHost + std::string("\0", 1);

// One thing planted in the fake home: a file, a folder, or a symbolic link.
struct Plant {
  std::string path;
  // For a link this is the target, stored as given and not checked, so it may dangle; for a folder
  // it is ignored.
  std::string content;
  enum Kind { kFile, kDir, kLink } kind = kFile;
};

struct Case {
  const char* name;
  std::vector<Plant> plants;
  // Compared element by element, so the paths must be listed in byte order, as findLeftovers sorts
  // them.
  std::vector<std::string> want;  // relative to home
};

class Leftovers : public ::testing::Test {
 protected:
  void plant(const Plant& p) {
    std::string full = home_ / p.path;
    if (p.kind == Plant::kDir) fs::create_directories(full);
    else if (p.kind == Plant::kLink) {
      // symlink makes no parent folders itself.
      fs::create_directories(fs::path(full).parent_path());
      ASSERT_EQ(symlink(p.content.c_str(), full.c_str()), 0) << full;
    } else put(full, p.content);
  }
  // Fails the test on any search error, so it suits only homes where each root can be searched or
  // is missing.
  std::vector<std::string> found() {
    std::vector<std::string> rel;
    Found f = findLeftovers(traceRoots(home_.path()), home_.path());
    // The extra 1 drops the slash after home: with home "/t/h", "/t/h/Library/x" becomes
    // "Library/x".
    for (const auto& p : f.paths) rel.push_back(p.substr(home_.path().size() + 1));
    for (const auto& e : f.errors) ADD_FAILURE() << e.text;
    return rel;
  }
  TempDir home_;
};

TEST_F(Leftovers, Rules) {
  const std::string web = R3 + "WebsiteData/Default/";
  const std::string rec = R4 + "NetworkCache/Version 16/Records/ABC/Resource/";
  // Sizes of 8192, 1 << 20 and 16 << 20 sit exactly on a limit and must not match. In record 4 the
  // 24-byte address starts at 65530 and ends at 65553, so it crosses the 65536 mark and would be
  // missed by a search of separate 64 KiB blocks. The relative links climb six levels from wef
  // (Documents, Data, com.microsoft.Word, Containers, Library, home) and so really reach
  // "outside".
  const std::vector<Case> cases = {
      {"the add-in file is found, another add-in's manifest is not",
       {{R1 + "TolviUz.xml", "<Id>" + kId + "</Id>"}, {R1 + "Other.xml", "<Id>x</Id> other.uz"}},
       {R1 + "TolviUz.xml"}},
      {"a folder named with the Id in capitals is listed once, not its files",
       {{R3 + "X" + upper(kId) + "Y/a", "<Id>" + kId}, {R3 + "X" + upper(kId) + "Y/b/c", kId}},
       {R3 + "X" + upper(kId) + "Y"}},
      {"site folders need the trailing underscore",
       {{R3 + "https_" + kHost + "_0/x", ""}, {R3 + "https_" + kHost + "/x", ""},
        {R5 + "http_" + kHost + "_443", "", Plant::kDir}},
       {R5 + "http_" + kHost + "_443", R3 + "https_" + kHost + "_0"}},  // "com.M" < "com.m"
      {"AggregatedCache is skipped in any case under root 2, entered under root 1",
       {{R2 + "aGGregatedcACHE/x.json", kId}, {R2 + "AppCommands/y", kId},
        {R2 + "other/z.json", kId}, {R1 + "AggregatedCache/x.json", kId}},
       {R1 + "AggregatedCache/x.json", R2 + "other/z.json"}},
      {"an origin file names its folder, below 8192 bytes only",
       {{web + "A/B/Origin", sized(100, kOrigin, 10)},
        {web + "C/D/origin", sized(8192, kOrigin, 10)},
        {web + "E/F/origin", sized(100, "no host here")}},
       {web + "A/B"}},
      {"an origin file in root 1 ends its rules even without the host",
       {{R1 + "origin", sized(100, kId)}}, {}},
      {"the content of small files counts in roots 1 and 2 only",
       {{R1 + "a.txt", sized(2048, upper(kHost), 100)},
        {R2 + "b.txt", sized(2048, upper(kHost), 100)},
        {R3 + "c.txt", sized(2048, upper(kHost), 100)},
        {R6 + "d.txt", sized(2048, kId, 100)},
        {R1 + "big.txt", sized(1 << 20, kHost, 0)}},
       {R1 + "a.txt", R2 + "b.txt"}},
      {"UTF-16 Id in small letters only, UTF-16 host in any case",
       {{R1 + "small", utf16(kId)}, {R1 + "caps", utf16(upper(kId))},
        {R2 + "host", utf16(upper(kHost))}},
       {R1 + "small", R2 + "host"}},
      {"network-cache records below 16 MiB that name the site's address",
       {{rec + "1", sized(500, "https://" + kHost + "/page", 7)},
        {rec + "2", sized(500, "https://not" + kHost + "/page", 7)},
        {rec + "3", sized(16 << 20, "https://" + kHost + "/page", 7)},
        {rec + "4", sized(200000, "https://" + kHost + "/page", 65530)},
        {R4 + "NetworkCache/Version 16/Blobs/5", sized(500, "https://" + kHost + "/p")}},
       {rec + "1", rec + "4"}},
      {"symbolic links: matched by name, never followed",
       {{"outside/secret/" + kId, "x"}, {"outside/file", kId},
        {R1 + "to-outside", "../../../../../../outside", Plant::kLink},
        {R1 + "file-link", "../../../../../../outside/file", Plant::kLink},
        {R3 + "link-" + kId, "/nonexistent", Plant::kLink}},
       {R3 + "link-" + kId}},
      {"a sibling that only continues a matched folder's name stays",
       {{R3 + "https_" + kHost + "_0/x", ""}, {R3 + "https_" + kHost + "_0-b/y", ""},
        {R3 + "https_" + kHost + "_0.c", ""}},
       {R3 + "https_" + kHost + "_0", R3 + "https_" + kHost + "_0-b",
        R3 + "https_" + kHost + "_0.c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, traces of an earlier case would turn up in the next one's result.
    fs::remove_all(home_ / "Library");
    fs::remove_all(home_ / "outside");
    for (const auto& p : c.plants) plant(p);
    EXPECT_EQ(found(), c.want);
  }
}

TEST_F(Leftovers, RootsAndPlaces) {
  EXPECT_EQ(backupFolder(testing::testMachine(home_.path()), "20261214-081502"),
            home_ / ".Trash/Tolvimar-backup-20261214-081502");
  auto roots = traceRoots(home_.path());
  std::vector<std::string> dirs;
  for (const auto& r : roots) dirs.push_back(r.dir.substr(home_.path().size() + 1) + "/");
  EXPECT_EQ(dirs, (std::vector<std::string>{R1, R2, R3, R4, R5, R6}));
  EXPECT_TRUE(roots[0].wef && roots[1].wef && !roots[2].wef);

  // No roots at all: nothing, no complaint.
  Found none = findLeftovers(roots, home_.path());
  EXPECT_TRUE(none.paths.empty());
  EXPECT_TRUE(none.errors.empty());
  // A root named with the Id is searched, never listed itself; a root that is
  // a symbolic link is not entered but told; the same find under two roots
  // counts once.
  std::string named = home_ / ("w-" + kId);
  put(named + "/a/" + kId, "");
  fs::create_directory_symlink(named, home_ / "link");
  auto got = findLeftovers({{named, false, {}}, {named + "/a", false, {}}, {home_ / "link", true, {}}},
                           home_.path());
  EXPECT_EQ(got.paths, (std::vector<std::string>{named + "/a/" + kId}));
  ASSERT_EQ(got.errors.size(), 1u);
  EXPECT_EQ(got.errors[0].link, home_ / "link");
  EXPECT_EQ(got.errors[0].kind, ErrKind::refusedLink);
}

// A link on the way from home to a root leads out of the home folder: the
// root is not searched, and the link is told, wherever it stands.
TEST_F(Leftovers, ALinkAboveARootIsToldAndNotFollowed) {
  // The link stands in turn at the first step below home, in the middle of the way, and at the
  // root itself.
  const std::vector<std::string> links = {
      "Library",
      "Library/Containers/com.microsoft.Word/Data/Documents",
      "Library/Containers/com.microsoft.Word/Data/Documents/wef",
  };
  for (const auto& link : links) {
    SCOPED_TRACE(link);
    // remove_all deletes a link itself and not what it points to.
    fs::remove_all(home_ / "Library");
    TempDir outside;
    // Bait for the two deeper links: if wef is followed, this file lies directly in the first
    // root; if Documents is followed, the next one does.
    put(outside / "TolviUz.xml", "<Id>" + kId + "</Id>");
    put(outside / ("wef/" + kId), "x");
    fs::create_directories(fs::path(home_ / link).parent_path());
    ASSERT_EQ(symlink(outside.path().c_str(), (home_ / link).c_str()), 0);
    Found f = findLeftovers(traceRoots(home_.path()), home_.path());
    EXPECT_TRUE(f.paths.empty());
    // The number is left open because "Library" lies above all six roots.
    ASSERT_FALSE(f.errors.empty());
    EXPECT_EQ(f.errors[0].link, home_ / link);
    EXPECT_EQ(f.errors[0].kind, ErrKind::refusedLink);
  }
}

// Removes a chain of folders named "d" below dir without recursion and
// without long paths: the chain is lifted one level at a time.
void removeChain(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // Each round shortens the chain by one: d/d moves out to e with all below it, the emptied d is
  // removed, and e becomes d. The loop ends when d holds no further d.
  while (renameat(fd, "d/d", fd, "e") == 0) {
    ASSERT_EQ(unlinkat(fd, "d", AT_REMOVEDIR), 0);
    ASSERT_EQ(renameat(fd, "e", fd, "d"), 0);
  }
  close(fd);
  // Only a short tree is left, so a recursive removal can cope with it.
  fs::remove_all(dir);
}

// A folder chain far deeper than a recursive walk or one descriptor per level
// could go: the trace at its bottom is found.
TEST_F(Leftovers, ADeepChainIsSearchedToTheBottom) {
  constexpr int kDepth = 20000;
  std::string top = home_ / (R3 + "deep");
  fs::create_directories(top);
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // The path grows to over 40000 bytes, beyond what one system call accepts, so each level is made
  // relative to its parent. The parent is closed once the child is open, which keeps at most two
  // descriptors in use.
  for (int i = 0; i < kDepth; i++) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
  }
  std::string trace = "https_" + kHost + "_0";
  ASSERT_EQ(mkdirat(fd, trace.c_str(), 0755), 0);
  close(fd);
  put(home_ / (R3 + "after/https_" + kHost + "_1/x"), "");  // the walk comes back up

  Found f = findLeftovers(traceRoots(home_.path()), home_.path());
  EXPECT_TRUE(f.errors.empty());
  std::string want = top;
  for (int i = 0; i < kDepth; i++) want += "/d";
  want += "/" + trace;
  ASSERT_EQ(f.paths.size(), 2u);
  EXPECT_EQ(f.paths[0], home_ / (R3 + "after/https_" + kHost + "_1"));
  // Size and equality are checked apart, so a failure does not print two huge paths.
  EXPECT_EQ(f.paths[1].size(), want.size());
  EXPECT_TRUE(f.paths[1] == want);
  removeChain(top);
}

// A folder that cannot be opened (here: no descriptor left) is told beside
// the finds, never silently passed over.
TEST_F(Leftovers, AFolderThatCannotBeOpenedIsTold) {
  // A real trace is planted so that an empty result shows the search was stopped, not that there
  // was nothing to find.
  put(home_ / (R3 + "a/b/https_" + kHost + "_0/x"), "");
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  int probe = dup(0);  // the lowest free descriptor: all below are taken
  ASSERT_GE(probe, 0);
  close(probe);
  struct rlimit low = old;
  // The limit is one above the highest number allowed: if 0 to 2 are open, probe is 3 and a limit
  // of 4 leaves just descriptor 3.
  low.rlim_cur = static_cast<rlim_t>(probe) + 1;  // one more descriptor only
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  Found f = findLeftovers(traceRoots(home_.path()), home_.path());
  // Restored before any check, so that a failing one cannot leave later tests under the low limit.
  // Only the soft limit was lowered, so raising it back needs no privilege.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_TRUE(f.paths.empty());
  // The other five roots do not exist here and are passed over, so one error is expected.
  ASSERT_EQ(f.errors.size(), 1u);
  EXPECT_EQ(f.errors[0].errnum, EMFILE) << f.errors[0].text;
  EXPECT_NE(f.errors[0].text.find(home_ / R3.substr(0, R3.size() - 1)), std::string::npos)
      << f.errors[0].text;
}

TEST(Outermost, SortsAndDropsWhatIsInside) {
  // In byte order '-' and '.' come before '/', so "/a-x" and "/a.y/z" precede "/a/b". "/a/bc"
  // stays because being inside needs a slash after "/a/b", not just the same beginning.
  EXPECT_EQ(outermost({"/a/b/c", "/a-x", "/a/b", "/a/b", "/a.y/z", "/a/bc", "/a/b/d/e", "/0"}),
            (std::vector<std::string>{"/0", "/a-x", "/a.y/z", "/a/b", "/a/bc"}));
  // A folder, a sibling sorting between it and its contents, then the contents.
  EXPECT_EQ(outermost({"/r/x/inner", "/r/x-1", "/r/x"}),
            (std::vector<std::string>{"/r/x", "/r/x-1"}));
  EXPECT_TRUE(outermost({}).empty());
}

}  // namespace
}  // namespace tolvi
