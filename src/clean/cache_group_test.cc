/*
 * Runs the group's mend and move on real files in a temporary home and compares the names in both
 * folders before and after. The mend test builds the state a stopped run leaves, note included, by
 * hand; the move test makes one call fail on a conflict and then repeats it with the conflict
 * gone.
 */
#include "clean/cache_group.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "base/test_env.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;

// A missing folder gives an empty set, so an empty expectation does not prove that the folder
// exists.
std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> out;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename());
  return out;
}

// A stop in the middle of a move left the note: the companions join the
// folder that holds the database, whichever way the move went, and never
// leave a database of their own.
TEST(MendCacheGroup, CompanionsJoinTheirDatabase) {
  const std::string live = "Library/Containers/com.microsoft.Word/Data/Library/Caches/com.microsoft.Word";
  const std::string kept = ".Trash/Tolvimar-backup-20260101-000000/" + live;
  // from lists what lies in the backup folder and to what lies in Word's, matching the order of
  // the note's lines; the want sets are the same folders after mending.
  struct Case {
    const char* what;
    std::set<std::string> from, to, wantFrom, wantTo;
  };
  // In the first case only the backup has the database, so the log moves there. In the second and
  // third Word's folder has it and the roles swap; the third then finds nothing to move. In the
  // last both have one, so no file moves.
  const std::vector<Case> cases = {
      {"out of Word's folder, stopped before the database",
       {"Cache.db", "Cache.db-shm"}, {"Cache.db-wal"},
       {"Cache.db", "Cache.db-wal", "Cache.db-shm"}, {}},
      {"into Word's folder, stopped after the database",
       {"Cache.db-wal", "Cache.db-shm"}, {"Cache.db"},
       {}, {"Cache.db", "Cache.db-wal", "Cache.db-shm"}},
      {"the move was done", {}, {"Cache.db", "Cache.db-wal"}, {}, {"Cache.db", "Cache.db-wal"}},
      {"a database of its own in each keeps its log",
       {"Cache.db"}, {"Cache.db", "Cache.db-wal"},
       {"Cache.db"}, {"Cache.db", "Cache.db-wal"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir home;
    fs::create_directories(home / live);
    fs::create_directories(home / kept);
    // Each file's content is its own name, which lets the check below notice one file ending up
    // under another's name.
    for (const auto& n : c.from) testing::put(home / (kept + "/" + n), n);
    for (const auto& n : c.to) testing::put(home / (live + "/" + n), n);
    testing::put(home / "Library/Application Support/TolviUz/cache-move", kept + "\n" + live + "\n");
    EXPECT_EQ(mendCacheGroup(home.path()), std::nullopt);
    EXPECT_EQ(namesIn(home / kept), c.wantFrom);
    EXPECT_EQ(namesIn(home / live), c.wantTo);
    // Each file is still itself.
    for (const auto& dir : {kept, live})
      for (const auto& n : namesIn(home / dir)) EXPECT_EQ(testing::slurp(home / (dir + "/" + n)), n);
    EXPECT_FALSE(fs::exists(home / "Library/Application Support/TolviUz/cache-move"));
  }
}

// A group moves whole or not at all.
TEST(MoveCacheGroup, NothingMovesUnlessAllCan) {
  testing::TempDir home;
  const std::string from = home / "a", to = home / "b";
  for (const char* n : {"Cache.db", "Cache.db-wal", "Cache.db-shm"}) testing::put(from + "/" + n, n);
  // One conflict, on a companion, has to hold back the other two files as well.
  testing::put(to + "/Cache.db-shm", "already there");
  EXPECT_NE(moveCacheGroup(from, to, home.path()), std::nullopt);
  EXPECT_EQ(namesIn(from), (std::set<std::string>{"Cache.db", "Cache.db-wal", "Cache.db-shm"}));
  EXPECT_EQ(namesIn(to), (std::set<std::string>{"Cache.db-shm"}));
  fs::remove(to + "/Cache.db-shm");
  EXPECT_EQ(moveCacheGroup(from, to, home.path()), std::nullopt);
  // The set is empty because the files were renamed, not copied.
  EXPECT_EQ(namesIn(from), std::set<std::string>{});
  EXPECT_EQ(namesIn(to), (std::set<std::string>{"Cache.db", "Cache.db-wal", "Cache.db-shm"}));
  EXPECT_FALSE(fs::exists(home / "Library/Application Support/TolviUz/cache-move"));
}

}  // namespace
}  // namespace tolvi
