#include "leftovers/purge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "base/test_env.h"
#include "lang/messages.h"
#include "sys/proc.h"

namespace tolvi {
namespace {

using testing::put;
using testing::slurp;
using testing::TempDir;
namespace fs = std::filesystem;

const std::string kCaches = "Library/Containers/com.microsoft.Word/Data/Library/Caches/com.microsoft.Word";

using namespace std::chrono_literals;

std::string sql(const std::string& db, const std::string& stmt, const std::string& setting = "") {
  std::vector<std::string> args = {"sqlite3", "-batch", "-init", "/dev/null"};
  if (!setting.empty()) args.insert(args.end(), {"-cmd", setting});
  args.insert(args.end(), {db, stmt});
  auto r = runTool("/usr/bin/sqlite3", args, {.deadline = 60s, .captureErr = true});
  EXPECT_TRUE(r && r->exitCode == 0) << stmt << (r ? r->out : r.error().text);
  return r ? r->out : "";
}

// Word's URL cache with rows of the site (https and http), of other hosts
// that mention it, and body files on disk, some with names that are paths.
class Purge : public ::testing::Test {
 protected:
  void TearDown() override { setLang(oldLang_); }
  void SetUp() override {
    oldLang_ = scriptCode();
    setLang("uz_latn");
    fs::create_directories(dir_ + "/fsCachedData");
    sql(db_,
        "CREATE TABLE cfurl_cache_response(entry_ID INTEGER PRIMARY KEY, request_key TEXT);"
        "CREATE TABLE cfurl_cache_receiver_data(entry_ID INTEGER, isDataOnFS INTEGER, receiver_data BLOB);"
        "CREATE TABLE cfurl_cache_blob_data(entry_ID INTEGER, response_object BLOB);"
        "INSERT INTO cfurl_cache_response VALUES"
        " (1,'https://tolvimar.uz/index.html'), (2,'http://tolvimar.uz/app.js'),"
        " (3,'https://tolvimar.uz/a'), (4,'https://tolvimar.uz/b'), (5,'https://tolvimar.uz/c'),"
        " (6,'https://example.com/?u=https://tolvimar.uz/x'), (7,'https://tolvimar.uz.example.com/y'),"
        " (8,'https://example.com/z');"
        "INSERT INTO cfurl_cache_receiver_data VALUES"
        " (1,1,'BODY-1'), (2,0,'inline'), (3,1,'../outside'), (4,1,'sub/x'), (5,1,'..'),"
        " (6,1,'BODY-6'), (8,1,'BODY-8');"
        "INSERT INTO cfurl_cache_blob_data VALUES (1,'r'),(2,'r'),(3,'r'),(6,'r'),(7,'r'),(8,'r');");
    for (const char* f : {"BODY-1", "BODY-6", "BODY-8", "sub/x"}) put(dir_ + "/fsCachedData/" + f, f);
    put(dir_ + "/outside", "not a body file");
  }
  // The line and whether it carries a failure; "" for no line. The failure's
  // kind goes to kind_.
  std::string run(bool dryRun) {
    auto got = purgeWordCache(m_, backup_, dryRun);
    kind_ = got ? got->kind : ErrKind::other;
    if (!got) return "";
    EXPECT_EQ(got->failed, got->text.find(" ! ") != std::string::npos) << got->text;
    return got->text;
  }
  std::string rows(const std::string& table) {
    return sql(db_, "SELECT group_concat(entry_ID) FROM (SELECT entry_ID FROM " + table +
                        " ORDER BY entry_ID)");
  }

  std::string oldLang_;
  ErrKind kind_ = ErrKind::other;
  TempDir home_;
  Machine m_ = testing::testMachine(home_.path());
  std::string dir_ = home_ / kCaches;
  std::string db_ = dir_ + "/Cache.db";
  std::string backup_ = home_ / ".Trash/Tolvimar-backup-20260101-000000";
  std::string place_ = backup_ + "/" + kCaches;
  const std::string line_ = "~/" + kCaches + "/Cache.db: shu saytning 5 ta yozuvi";
};

TEST_F(Purge, DryRunCountsAndChangesNothing) {
  std::string before = slurp(db_);
  EXPECT_EQ(run(true), line_);
  EXPECT_EQ(slurp(db_), before);
  EXPECT_FALSE(fs::exists(backup_));
}

// A run killed while copying the database left a fresh file in the backup of
// its own stamp; the next run, with another stamp, takes it away.
TEST_F(Purge, FreshCopiesOfAKilledRunGo) {
  std::string earlier = home_ / ".Trash/Tolvimar-backup-20251231-235959/" + kCaches;
  put(earlier + "/Cache.db.tmp-abcd1234", "half a copy");
  put(earlier + "/Cache.db-wal.tmp-0000zzzz", "half a copy");
  put(earlier + "/Cache.db", "a whole copy stays");
  put(earlier + "/notes.tmp-abcd1234", "not a copy of ours");
  EXPECT_EQ(run(false), line_);
  EXPECT_FALSE(fs::exists(earlier + "/Cache.db.tmp-abcd1234"));
  EXPECT_FALSE(fs::exists(earlier + "/Cache.db-wal.tmp-0000zzzz"));
  EXPECT_EQ(slurp(earlier + "/Cache.db"), "a whole copy stays");
  EXPECT_EQ(slurp(earlier + "/notes.tmp-abcd1234"), "not a copy of ours");
}

TEST_F(Purge, RealRunBacksUpMovesBodiesAndDeletesTheSiteRows) {
  std::string before = slurp(db_);
  EXPECT_EQ(run(false), line_);
  EXPECT_EQ(rows("cfurl_cache_response"), "6,7,8\n");
  EXPECT_EQ(rows("cfurl_cache_receiver_data"), "6,8\n");
  EXPECT_EQ(rows("cfurl_cache_blob_data"), "6,7,8\n");
  EXPECT_EQ(slurp(place_ + "/Cache.db"), before);
  EXPECT_EQ(fs::status(place_ + "/Cache.db").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(place_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(place_ + "/Cache.db-wal"));
  EXPECT_FALSE(fs::exists(place_ + "/Cache.db-shm"));
  // The site's body file moved; names that are paths were never used.
  EXPECT_EQ(slurp(place_ + "/BODY-1"), "BODY-1");
  EXPECT_FALSE(fs::exists(dir_ + "/fsCachedData/BODY-1"));
  EXPECT_TRUE(fs::exists(dir_ + "/fsCachedData/BODY-6"));
  EXPECT_TRUE(fs::exists(dir_ + "/fsCachedData/sub/x"));
  EXPECT_EQ(slurp(dir_ + "/outside"), "not a body file");
  EXPECT_TRUE(fs::is_directory(dir_ + "/fsCachedData"));
  EXPECT_EQ(std::distance(fs::directory_iterator(place_), {}), 2);
  // Nothing of the site left: a second run has nothing to say.
  EXPECT_EQ(run(false), "");
}

TEST_F(Purge, CompanionsAreCopiedWhenThere) {
  put(db_ + "-wal", "");
  put(db_ + "-shm", "shm bytes");
  EXPECT_EQ(run(false), line_);
  EXPECT_TRUE(fs::exists(place_ + "/Cache.db-wal"));
  EXPECT_EQ(slurp(place_ + "/Cache.db-shm"), "shm bytes");
  EXPECT_EQ(fs::status(place_ + "/Cache.db-shm").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Purge, NothingToSay) {
  sql(db_, "DELETE FROM cfurl_cache_response WHERE entry_ID < 6");
  EXPECT_EQ(run(false), "");
  EXPECT_FALSE(fs::exists(backup_));
  fs::remove(db_);
  EXPECT_EQ(run(false), "");
  put(db_, "not a database");
  EXPECT_EQ(run(false), "");
}

TEST_F(Purge, FailuresEndTheLine) {
  // The backup place cannot be made.
  put(backup_, "a file in the way");
  std::string got = run(false);
  EXPECT_EQ(got.rfind(line_ + " ! mkdir ", 0), 0u) << got;
  EXPECT_EQ(rows("cfurl_cache_response"), "1,2,3,4,5,6,7,8\n");
  // The delete fails (a table it needs is gone): the reason from sqlite3.
  fs::remove(backup_);
  sql(db_, "DROP TABLE cfurl_cache_blob_data");
  got = run(false);
  EXPECT_EQ(got.rfind(line_ + " ! ", 0), 0u) << got;
  EXPECT_EQ(kind_, ErrKind::toolFailed) << got;
  EXPECT_NE(got.find("cfurl_cache_blob_data"), std::string::npos) << got;
  EXPECT_EQ(rows("cfurl_cache_response"), "1,2,3,4,5,6,7,8\n");
  EXPECT_TRUE(fs::exists(place_ + "/BODY-1"));  // moved before the delete failed
}

// A ~/.sqliterc of the user's changes how sqlite3 prints; the count must not care.
TEST_F(Purge, TheUsersSqlitercTakesNoPart) {
  put(home_ / ".sqliterc", ".headers on\n.mode line\n");
  EXPECT_EQ(run(true), line_);
  EXPECT_EQ(run(false), line_);
  EXPECT_EQ(rows("cfurl_cache_response"), "6,7,8\n");
}

// Every file and folder below dir: size, change times and bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st;
    lstat(e.path().c_str(), &st);
    out[e.path().string()] = std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_nsec) + " " +
                             std::to_string(st.st_mtime) + " " + std::to_string(st.st_ctim.tv_nsec) + " " +
                             (e.is_regular_file() ? slurp(e.path()) : "");
  }
  return out;
}

// In log mode even a read-only sqlite3 makes the log and its index; a dry run
// leaves Word's folder exactly as it was, with or without them there.
TEST_F(Purge, DryRunOverALogModeDatabaseLeavesTheFolderAsItWas) {
  sql(db_, "PRAGMA journal_mode=WAL;");  // closed cleanly: no log or index stays
  ASSERT_FALSE(fs::exists(db_ + "-wal"));
  auto before = snapshot(dir_);
  EXPECT_EQ(run(true), line_);
  EXPECT_EQ(snapshot(dir_), before);

  // A row of the site that only the log holds, as while Word runs.
  sql(db_, "INSERT INTO cfurl_cache_response VALUES (9,'https://tolvimar.uz/only-in-the-log')",
      ".dbconfig no_ckpt_on_close on");
  ASSERT_TRUE(fs::exists(db_ + "-wal"));
  before = snapshot(dir_);
  EXPECT_EQ(run(true), "~/" + kCaches + "/Cache.db: shu saytning 6 ta yozuvi");
  EXPECT_EQ(snapshot(dir_), before);
}

const std::string kUntouched = ": kesh ochilmadi va oʻzgartirilmadi";

// Where a link (or something else than a file) stands, below home.
struct Odd {
  std::string where;
  bool link;  // a link to a copy elsewhere; else a FIFO
};

class PurgeOdd : public Purge, public ::testing::WithParamInterface<Odd> {};

// Nothing is opened or changed through a link, and a FIFO is never opened:
// the cache line says what stands where, and the database stays as it was.
TEST_P(PurgeOdd, IsReportedAndLeftAlone) {
  const Odd& odd = GetParam();
  TempDir outside;
  std::string at = home_ / odd.where;
  std::string realDb = db_;
  if (odd.link) {
    std::string there = outside / "moved";
    if (!fs::exists(at)) put(at, "");
    fs::rename(at, there);
    fs::create_symlink(there, at);
    if (odd.where == kCaches + "/Cache.db") realDb = there;
  } else {
    fs::remove(at);
    ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
    if (at == db_) realDb = dir_ + "/fsCachedData/BODY-1";  // no database left to compare
  }
  std::string dbBytes = slurp(realDb);
  std::string want = "~/" + kCaches + "/Cache.db ! ~/" + odd.where +
                     (odd.link ? " — havola (symlink)" : " — oddiy fayl emas") + kUntouched;
  EXPECT_EQ(run(true), want);
  EXPECT_EQ(run(false), want);
  EXPECT_EQ(kind_, odd.link ? ErrKind::refusedLink : ErrKind::other);
  EXPECT_FALSE(fs::exists(backup_));
  EXPECT_EQ(slurp(realDb), dbBytes);
  if (realDb.ends_with("Cache.db")) {
    EXPECT_EQ(sql(realDb, "SELECT count(*) FROM cfurl_cache_response"), "8\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, PurgeOdd,
    ::testing::Values(Odd{kCaches + "/Cache.db", true}, Odd{kCaches + "/Cache.db-wal", true},
                      Odd{kCaches + "/Cache.db-shm", true}, Odd{kCaches + "/fsCachedData", true},
                      Odd{"Library/Containers/com.microsoft.Word/Data/Library/Caches", true},
                      Odd{"Library", true}, Odd{kCaches + "/Cache.db", false},
                      Odd{kCaches + "/Cache.db-wal", false}));

// A body file that cannot move keeps its row; the other rows still go.
TEST_F(Purge, ARowWhoseBodyCannotMoveStays) {
  put(place_ + "/BODY-1", "an earlier run's body");
  std::string got = run(false);
  EXPECT_EQ(got, line_ + " ! 1 ta yozuv qoldirildi, chunki javob fayli koʻchmadi: rename " + place_ +
                     "/BODY-1: File exists");
  EXPECT_EQ(rows("cfurl_cache_response"), "1,6,7,8\n");
  EXPECT_EQ(rows("cfurl_cache_receiver_data"), "1,6,8\n");
  EXPECT_EQ(rows("cfurl_cache_blob_data"), "1,6,7,8\n");
  EXPECT_EQ(slurp(dir_ + "/fsCachedData/BODY-1"), "BODY-1");
  EXPECT_EQ(slurp(place_ + "/BODY-1"), "an earlier run's body");
}

TEST_F(Purge, ARowWhoseBodyIsALinkStays) {
  fs::remove(dir_ + "/fsCachedData/BODY-1");
  fs::create_symlink(dir_ + "/outside", dir_ + "/fsCachedData/BODY-1");
  EXPECT_EQ(run(false), line_ + " ! 1 ta yozuv qoldirildi, chunki javob fayli koʻchmadi: ~/" + kCaches +
                            "/fsCachedData/BODY-1 — havola (symlink)" + kUntouched);
  EXPECT_EQ(rows("cfurl_cache_response"), "1,6,7,8\n");
  EXPECT_TRUE(fs::is_symlink(dir_ + "/fsCachedData/BODY-1"));
  EXPECT_EQ(slurp(dir_ + "/outside"), "not a body file");
}

// A copy already in the backup is never replaced, and no row goes without one.
TEST_F(Purge, AnEarlierCopyIsNeverReplaced) {
  put(place_ + "/Cache.db", "the first run's copy");
  std::string got = run(false);
  EXPECT_EQ(got.rfind(line_ + " ! rename ", 0), 0u) << got;
  EXPECT_EQ(kind_, ErrKind::exists) << got;
  EXPECT_EQ(slurp(place_ + "/Cache.db"), "the first run's copy");
  EXPECT_EQ(rows("cfurl_cache_response"), "1,2,3,4,5,6,7,8\n");
  EXPECT_TRUE(fs::exists(dir_ + "/fsCachedData/BODY-1"));
}

// The sweep of earlier backups never follows a link out of the home folder.
TEST_F(Purge, TheSweepPassesOverALinkedBackupFolder) {
  TempDir outside;
  std::string stale = outside / kCaches + "/Cache.db.tmp-abcd1234";
  put(stale, "not ours");
  fs::create_directories(home_ / ".Trash");
  fs::create_symlink(outside.path(), home_ / ".Trash/Tolvimar-backup-20251231-235959");
  EXPECT_EQ(run(false), line_);
  EXPECT_EQ(slurp(stale), "not ours");
}

TEST_F(Purge, TheSweepPassesOverALinkedTrash) {
  TempDir outside;
  std::string stale = outside / "Tolvimar-backup-20251231-235959/" + kCaches + "/Cache.db.tmp-abcd1234";
  put(stale, "not ours");
  fs::create_symlink(outside.path(), home_ / ".Trash");
  std::string got = run(false);
  EXPECT_EQ(got.rfind(line_ + " ! ", 0), 0u) << got;  // no backup outside the home either
  EXPECT_EQ(kind_, ErrKind::outsideHome) << got;
  EXPECT_EQ(slurp(stale), "not ours");
  EXPECT_EQ(rows("cfurl_cache_response"), "1,2,3,4,5,6,7,8\n");
}

}  // namespace
}  // namespace tolvi
