/*
 * Exercises stash, reserveBackup and afterStash on real files below temporary home folders, so
 * modes, times, links and errno values come from the file system itself. Some tests pass stash a
 * backup path that does not exist yet and let it make the folders; others first take the path from
 * reserveBackup, as two runs with one stamp would. A second temporary folder stands for whatever
 * lies outside the home, and the link tests check that it is left as it was.
 */
#include "leftovers/stash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>

#include "base/test_env.h"

namespace tolvi {
namespace {

using testing::put;
using testing::slurp;
using testing::TempDir;
namespace fs = std::filesystem;

TEST(Stash, MovesWithContentTimesAndModes) {
  TempDir home, outside;
  std::string backup = home / ".Trash/Tolvimar-backup-20260101-000000";
  std::string in = home / "Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml";
  put(in, "add-in");
  // Mode 0640 and a fixed past time are set so that a move that lost either one would show: the
  // checks below expect both on the moved file.
  chmod(in.c_str(), 0640);
  fs::last_write_time(in, fs::file_time_type(std::chrono::seconds(1700000000)));
  std::string dir = home / "Library/Containers/com.microsoft.Word/Data/Library/WebKit/site";
  put(dir + "/inner/f", "inside");
  // Outside the home there is no relative path to keep, so the backup holds this file under "_"
  // plus its full folder path. The colon is dropped from the name: "a:b" arrives as "ab".
  std::string far = outside / "a:b";
  put(far, "far");

  ASSERT_TRUE(stash(in, home.path(), backup).ok());
  ASSERT_TRUE(stash(dir, home.path(), backup).ok());
  ASSERT_TRUE(stash(far, home.path(), backup).ok());

  std::string moved = backup + "/Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml";
  EXPECT_FALSE(fs::exists(in));
  EXPECT_EQ(slurp(moved), "add-in");
  EXPECT_EQ(fs::status(moved).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::last_write_time(moved), fs::file_time_type(std::chrono::seconds(1700000000)));
  EXPECT_EQ(slurp(backup + "/Library/Containers/com.microsoft.Word/Data/Library/WebKit/site/inner/f"),
            "inside");
  EXPECT_EQ(slurp(backup + "/_" + outside.path() + "/ab"), "far");
  // Every folder the backup needed is the owner's alone.
  for (std::string d = fs::path(moved).parent_path(); d.size() >= backup.size();
       d = fs::path(d).parent_path())
    EXPECT_EQ(fs::status(d).permissions() & fs::perms::all, fs::perms::owner_all) << d;
}

TEST(Stash, NeverReplacesWhatTheBackupHolds) {
  // Two runs in one second share the folder.
  TempDir home;
  std::string backup = home / ".Trash/Tolvimar-backup-20260101-000000";
  std::string f = home / "Library/x.json";
  for (const char* text : {"first", "second", "third"}) {
    // The previous round moved f away, so it has to be written again. By the third round x.json
    // and x.json-2 are both taken, which leaves x.json-3.
    put(f, text);
    ASSERT_TRUE(stash(f, home.path(), backup).ok());
  }
  EXPECT_EQ(slurp(backup + "/Library/x.json"), "first");
  EXPECT_EQ(slurp(backup + "/Library/x.json-2"), "second");
  EXPECT_EQ(slurp(backup + "/Library/x.json-3"), "third");
}

TEST(Stash, FailuresChangeNothing) {
  TempDir home;
  std::string backup = home / ".Trash/Tolvimar-backup-20260101-000000";
  // A plain file at the backup's own path makes any mkdir below it fail with ENOTDIR, before the
  // rename is reached.
  put(home / ".Trash/Tolvimar-backup-20260101-000000", "a file where the backup should be");
  put(home / "Library/x", "x");
  auto r = stash(home / "Library/x", home.path(), backup);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().errnum, ENOTDIR) << r.error().text;  // its folders cannot be made
  EXPECT_EQ(slurp(home / "Library/x"), "x");
  // A leftover that vanished: the rename's error.
  fs::remove(backup);
  // With the blocking file gone the folders can be made, so this call gets as far as the move and
  // fails on the missing source.
  r = stash(home / "Library/gone", home.path(), backup);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrKind::notFound) << r.error().text;
}

// Each run of one stamp gets a folder of its own; nothing in another run's
// folder, nor behind a link, is ever written.
TEST(Stash, ReserveBackupTakesAFolderOfItsOwn) {
  TempDir home, outside;
  std::string trash = home / ".Trash";
  std::string base = trash + "/Tolvimar-backup-20260101-000000";
  auto first = reserveBackup(base, home.path());
  ASSERT_TRUE(first.ok()) << first.error().text;
  EXPECT_EQ(*first, base);
  EXPECT_EQ(fs::status(base).permissions() & fs::perms::all, fs::perms::owner_all);
  put(base + "/Cache.db", "first run");
  // The same stamp again (the same second, or the hour the clock repeats).
  ASSERT_EQ(symlink(outside.path().c_str(), (base + "-2").c_str()), 0);  // a link is passed over
  // The numbers are tried in order: base exists, base-2 is the link, and mkdir answers EEXIST for
  // both, so the third try makes base-3.
  auto second = reserveBackup(base, home.path());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, base + "-3");
  put(home / "Library/Caches/Cache.db", "second run");
  ASSERT_TRUE(stash(home / "Library/Caches/Cache.db", home.path(), *second).ok());
  EXPECT_EQ(slurp(base + "/Cache.db"), "first run");
  EXPECT_EQ(slurp(*second + "/Library/Caches/Cache.db"), "second run");
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// A link where the backup or a trace lies: reported with the link named,
// and nothing moves.
TEST(Stash, LinksOnTheWayAreRefused) {
  struct Case {
    const char* name;
    std::string link;    // below home: made a link to the outside folder
    std::string trace;   // below home: the file to stash
    bool reserve;        // the link is met while reserving the backup
  };
  const std::vector<Case> cases = {
      {"the Trash", ".Trash", "Library/x", true},
      {"a folder above the trace", "Library/Containers", "Library/Containers/Data/x", false},
      {"the trace's own folder", "Library/Containers/Data", "Library/Containers/Data/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home, outside;
    put(outside / "x", "someone else's");
    // Each trace would reach one of these two files through its link: Library/Containers/Data/x is
    // Data/x here when Containers is the link, and x when Data is.
    put(outside / "Data/x", "someone else's");
    fs::create_directories(fs::path(home / c.link).parent_path());
    ASSERT_EQ(symlink(outside.path().c_str(), (home / c.link).c_str()), 0);
    std::string base = home / ".Trash/Tolvimar-backup-20260101-000000";
    auto backup = reserveBackup(base, home.path());
    if (c.reserve) {
      ASSERT_FALSE(backup.ok());
      // The error names the link itself, not the longer path that was being checked.
      EXPECT_EQ(backup.error().link, home / c.link);
      EXPECT_EQ(backup.error().errnum, ELOOP);
      EXPECT_EQ(backup.error().kind, ErrKind::refusedLink);
      EXPECT_FALSE(fs::exists(outside / "Tolvimar-backup-20260101-000000"));
      // Without a reserved folder there is nothing to stash into, so this case ends here.
      continue;
    }
    ASSERT_TRUE(backup.ok()) << backup.error().text;
    auto r = stash(home / c.trace, home.path(), *backup);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().link, home / c.link);
    EXPECT_EQ(r.error().kind, ErrKind::refusedLink);
    EXPECT_EQ(slurp(outside / "x"), "someone else's");
    EXPECT_EQ(slurp(outside / "Data/x"), "someone else's");
    // The source's folders are checked before any folder is made in the backup, so a refusal
    // leaves not even an empty one behind.
    EXPECT_TRUE(fs::is_empty(*backup));
  }
}

TEST(Stash, AfterStashRemovesAnEmptiedOriginParent) {
  TempDir home;
  std::string def = home / "Library/WebKit/WebsiteData/Default/";
  fs::create_directories(def + "A");
  fs::create_directories(def + "C/D2");
  fs::create_directories(home / "Library/Other/A");
  // afterStash takes the path as it was before the move and looks only at its parent, so B and D
  // need not exist. A is empty and goes; C still holds D2, so rmdir fails and it stays; Other/A is
  // empty too, but its path lacks /WebsiteData/Default/.
  afterStash(def + "A/B");
  afterStash(def + "C/D");
  afterStash(home / "Library/Other/A/B");
  EXPECT_FALSE(fs::exists(def + "A"));
  EXPECT_TRUE(fs::exists(def + "C"));
  EXPECT_TRUE(fs::exists(home / "Library/Other/A"));
}

}  // namespace
}  // namespace tolvi
