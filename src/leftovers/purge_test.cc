#include "leftovers/purge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/test_env.h"
#include "lang/messages.h"
#include "sys_darwin/proc.h"

namespace tolvi {
namespace {

using testing::put;
using testing::ScopedEnv;
using testing::slurp;
using testing::TempDir;
namespace fs = std::filesystem;

const std::string kCaches = "Library/Containers/com.microsoft.Word/Data/Library/Caches/com.microsoft.Word";

std::string sql(const std::string& db, const std::string& stmt) {
  auto r = runTool("/usr/bin/sqlite3", {"sqlite3", db, stmt}, true);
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
  std::string rows(const std::string& table) {
    return sql(db_, "SELECT group_concat(entry_ID) FROM (SELECT entry_ID FROM " + table +
                        " ORDER BY entry_ID)");
  }

  std::string oldLang_;
  TempDir home_;
  ScopedEnv env_{"HOME", home_.path()};
  std::string dir_ = home_ / kCaches;
  std::string db_ = dir_ + "/Cache.db";
  std::string backup_ = home_ / ".Trash/Tolvimar-backup-20260101-000000";
  std::string place_ = backup_ + "/" + kCaches;
  const std::string line_ = "~/" + kCaches + "/Cache.db: shu saytning 5 ta yozuvi";
};

TEST_F(Purge, DryRunCountsAndChangesNothing) {
  std::string before = slurp(db_);
  EXPECT_EQ(cleanExtra(home_.path(), backup_, true), std::vector<std::string>{line_});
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
  EXPECT_EQ(cleanExtra(home_.path(), backup_, false), std::vector<std::string>{line_});
  EXPECT_FALSE(fs::exists(earlier + "/Cache.db.tmp-abcd1234"));
  EXPECT_FALSE(fs::exists(earlier + "/Cache.db-wal.tmp-0000zzzz"));
  EXPECT_EQ(slurp(earlier + "/Cache.db"), "a whole copy stays");
  EXPECT_EQ(slurp(earlier + "/notes.tmp-abcd1234"), "not a copy of ours");
}

TEST_F(Purge, RealRunBacksUpMovesBodiesAndDeletesTheSiteRows) {
  std::string before = slurp(db_);
  EXPECT_EQ(cleanExtra(home_.path(), backup_, false), std::vector<std::string>{line_});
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
  EXPECT_TRUE(cleanExtra(home_.path(), backup_, false).empty());
}

TEST_F(Purge, CompanionsAreCopiedWhenThere) {
  put(db_ + "-wal", "");
  put(db_ + "-shm", "shm bytes");
  EXPECT_EQ(cleanExtra(home_.path(), backup_, false), std::vector<std::string>{line_});
  EXPECT_TRUE(fs::exists(place_ + "/Cache.db-wal"));
  EXPECT_EQ(slurp(place_ + "/Cache.db-shm"), "shm bytes");
  EXPECT_EQ(fs::status(place_ + "/Cache.db-shm").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Purge, NothingToSay) {
  sql(db_, "DELETE FROM cfurl_cache_response WHERE entry_ID < 6");
  EXPECT_TRUE(cleanExtra(home_.path(), backup_, false).empty());
  EXPECT_FALSE(fs::exists(backup_));
  fs::remove(db_);
  EXPECT_TRUE(cleanExtra(home_.path(), backup_, false).empty());
  put(db_, "not a database");
  EXPECT_TRUE(cleanExtra(home_.path(), backup_, false).empty());
}

TEST_F(Purge, FailuresEndTheLine) {
  // The backup place cannot be made.
  put(backup_, "a file in the way");
  auto got = cleanExtra(home_.path(), backup_, false);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rfind(line_ + " ! mkdir ", 0), 0u) << got[0];
  EXPECT_EQ(rows("cfurl_cache_response"), "1,2,3,4,5,6,7,8\n");
  // The delete fails (a table it needs is gone): the reason from sqlite3.
  fs::remove(backup_);
  sql(db_, "DROP TABLE cfurl_cache_blob_data");
  got = cleanExtra(home_.path(), backup_, false);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rfind(line_ + " ! ", 0), 0u) << got[0];
  EXPECT_NE(got[0].find("cfurl_cache_blob_data"), std::string::npos) << got[0];
  EXPECT_EQ(rows("cfurl_cache_response"), "1,2,3,4,5,6,7,8\n");
  EXPECT_TRUE(fs::exists(place_ + "/BODY-1"));  // moved before the delete failed
}

}  // namespace
}  // namespace tolvi
