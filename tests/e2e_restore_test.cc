// Undoing a repair as a user runs it: what it refuses, what it lists, and a
// backup folder edited by hand, in a home of the test's own.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "base/test_env.h"
#include "e2e_util.h"

namespace tolvi::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kAddin = kWord + "Documents/wef/TolviUz.xml";
const std::string kCaches = kWord + "Library/Caches/com.microsoft.Word/";
const std::string kDb = kCaches + "Cache.db";
const std::string kTrace = kHost + "WebKit/https_tolvimar.uz_0/data";

// Every regular file, link and special file below dir, by relative path.
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = e.path().lexically_relative(dir);
    if (e.is_symlink()) out[rel] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file()) out[rel] = testing::slurp(e.path());
    else if (!e.is_directory()) out[rel] = "special";
  }
  return out;
}

class Restore : public ::testing::Test {
 protected:
  Outcome run(std::vector<std::string> args, const std::string& wordProc = "tolvi-no-such-word") {
    args.insert(args.end(), {"--lang", "uz_latn"});
    giveAway(home_);
    return runInstaller(args, {{"HOME", home_.string()},
                               {"LANG", "C"},
                               {"TOLVI_WORD_PROC", wordProc},
                               {"TOLVI_NOW", "1767323045"},
                               {"TZ", "UTC"}});
  }
  // A repaired home: the old add-in file, one trace and the site's cache
  // rows went into the backup folder this returns.
  fs::path repaired() {
    testing::put(home_ / kAddin, "<Id>" + kId + "</Id> old");
    testing::put(home_ / kTrace, "site data");
    fs::create_directories(home_ / kCaches / "fsCachedData");
    testing::put(home_ / kCaches / "fsCachedData/BODY", "body");
    e2e::sqlite3({(home_ / kDb).string(),
                  "CREATE TABLE cfurl_cache_response(entry_ID INTEGER PRIMARY KEY, request_key TEXT);"
                  "CREATE TABLE cfurl_cache_receiver_data(entry_ID INTEGER, isDataOnFS INTEGER, receiver_data BLOB);"
                  "CREATE TABLE cfurl_cache_blob_data(entry_ID INTEGER);"
                  "INSERT INTO cfurl_cache_response VALUES (1,'https://tolvimar.uz/a'),(2,'https://example.com/');"
                  "INSERT INTO cfurl_cache_receiver_data VALUES (1,1,'BODY');"
                  "INSERT INTO cfurl_cache_blob_data VALUES (1),(2);"});
    Outcome r = run({"--clean"});
    EXPECT_EQ(r.code, 0) << r.out;
    return home_ / ".Trash" / kBackup;
  }
  std::string rows() {
    return e2e::sqlite3({"-readonly", (home_ / kDb).string(), "SELECT count(*) FROM cfurl_cache_response"});
  }
  static constexpr const char* kBackup = "Tolvimar-backup-20260102-030405";
  fs::path home_ = fakeHome();
  ~Restore() override { fs::remove_all(home_); }
};

TEST_F(Restore, RefusesWhatIsNotARepairBackupInTheTrash) {
  fs::path backup = repaired();
  ASSERT_TRUE(fs::is_directory(backup));
  testing::put(home_ / "Tolvimar-backup-20260101-000000/x", "outside the Trash");
  testing::put(home_ / ".Trash/eski/x", "not a backup");
  testing::put(home_ / ".Trash/Tolvimar-backup-20260101-000001", "a file");
  fs::create_directory_symlink(backup, home_ / ".Trash/Tolvimar-backup-20270101-000000");
  fs::create_directory_symlink(home_ / ".Trash", home_ / "trash-link");
  const auto before = tree(home_);
  const std::vector<std::string> cases = {
      (home_ / "Tolvimar-backup-20260101-000000").string(),
      (home_ / ".Trash/eski").string(),
      (home_ / ".Trash/Tolvimar-backup-20260101-000001").string(),
      (home_ / ".Trash/Tolvimar-backup-20270101-000000").string(),
      (home_ / ".Trash/Tolvimar-backup-29990101-000000").string(),
      (home_ / "trash-link" / kBackup).string(),
      "relative/" + std::string(kBackup),
  };
  for (const auto& path : cases) {
    for (bool dry : {false, true}) {
      std::vector<std::string> args = {"--restore", path};
      if (dry) args.push_back("--dry-run");
      Outcome r = run(args);
      EXPECT_EQ(r.code, 3) << path << "\n" << r.out;
      EXPECT_EQ(r.out, "Bu tuzatish zaxirasi emas (~/.Trash ichidagi «Tolvimar-backup-…» papkasi kerak, "
                       "havolasiz): " + path + "\n");
    }
  }
  EXPECT_EQ(tree(home_), before);
}

TEST_F(Restore, WordOpenWithNobodyToAskChangesNothing) {
  repaired();
  testing::TempDir bin;
  const std::string name = fakeWordName("r");
  testing::FakeProcess word(bin.path(), name);
  ASSERT_TRUE(word.started());
  const auto before = tree(home_);
  Outcome r = run({"--restore"}, name);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "Word ochiq. Tiklashdan oldin uni toʻliq yoping (Cmd+Q). Saqlanmagan hujjatlarni avval saqlang.\n"
            "Bekor qilindi, hech narsa oʻzgarmadi.\n");
  EXPECT_EQ(tree(home_), before);
  // A dry run lists without asking.
  r = run({"--restore", "--dry-run"}, name);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("  - ~/" + kAddin + "\n    joyidagi narsa yangi zaxiraga olinadi: ~/" + kAddin + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  - ~/" + kTrace.substr(0, kTrace.size() - 5) + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(tree(home_), before);
}

TEST_F(Restore, NoBackupIsAFailure) {
  Outcome r = run({"--restore"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Tiklash uchun zaxira topilmadi: ~/.Trash ichida «Tolvimar-backup-…» papkasi yoʻq.\n");
}

// One run at a time: while another holds the lock, a repair or a restore
// (an install repairs first) says so and changes nothing.
TEST_F(Restore, AnotherRunHoldingTheLockStopsItBeforeAnyChange) {
  repaired();
  const fs::path lock = home_ / "Library/Application Support/TolviUz/run.lock";
  int fd = open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  ASSERT_GE(fd, 0) << lock;
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const auto before = tree(home_);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--restore"}, {"--clean"}, {"--install"}}) {
    Outcome r = run(args);
    EXPECT_EQ(r.code, 1) << args[0] << "\n" << r.out;
    EXPECT_EQ(r.out, "Boshqa tuzatish yoki tiklash hozir ishlayapti. U tugagach, qayta urinib koʻring; "
                     "hech narsa oʻzgarmadi.\n");
  }
  EXPECT_EQ(tree(home_), before);
  close(fd);
  Outcome r = run({"--restore"});
  EXPECT_EQ(r.code, 0) << r.out;
}

// A backup folder edited by hand: what can go back goes, the rest stays
// listed in it, and nothing standing in the home is thrown over.
TEST_F(Restore, AHandEditedBackupGivesBackWhatItCan) {
  fs::path backup = repaired();
  const std::string liveDb = testing::slurp(home_ / kDb);
  ASSERT_EQ(rows(), "1\n");
  // Missing: the database copy (its log stays, and must not meet the live one).
  fs::remove(backup / kDb);
  testing::put(backup / (kDb + "-wal"), "a log of the copy");
  // Extra: a file the repair never took.
  testing::put(backup / (kWord + "Documents/wef/extra.txt"), "extra");
  // A file where a folder is: the fonts the reinstall wrote.
  ASSERT_TRUE(fs::is_directory(home_ / "Library/Fonts"));
  testing::put(backup / "Library/Fonts", "not a folder");
  // A special file, something from outside home, and a list with a line out of home.
  ASSERT_EQ(mkfifo((backup / "pipe").c_str(), 0600), 0);
  testing::put(backup / "_/etc/hosts", "outside");
  testing::put(backup / "restored.txt", "../escape\n");

  Outcome r = run({"--restore"});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_EQ(testing::slurp(home_ / kAddin), "<Id>" + kId + "</Id> old");
  EXPECT_EQ(testing::slurp(home_ / kTrace), "site data");
  EXPECT_EQ(testing::slurp(home_ / (kWord + "Documents/wef/extra.txt")), "extra");
  EXPECT_EQ(testing::slurp(home_ / kCaches / "fsCachedData/BODY"), "body");
  EXPECT_TRUE(fs::is_directory(home_ / "Library/Fonts"));
  EXPECT_EQ(testing::slurp(home_ / kDb), liveDb);
  EXPECT_FALSE(fs::exists(home_ / (kDb + "-wal")));
  // What stayed, each named on its line.
  for (const std::string& left : {kDb + "-wal", std::string("Library/Fonts"), std::string("pipe"),
                                  std::string("_/etc/hosts"), std::string("restored.txt")})
    EXPECT_TRUE(fs::exists(fs::symlink_status(backup / left))) << left;
  for (const std::string& line :
       {"    ! ~/.Trash/" + std::string(kBackup) + "/" + kDb + "-wal: Cache.db nusxasisiz qaytarilmaydi",
        "    ! ~/.Trash/" + std::string(kBackup) + "/Library/Fonts: joyida boshqa turdagi narsa turibdi, "
                                                  "tegilmadi: ~/Library/Fonts",
        "    ! ~/.Trash/" + std::string(kBackup) + "/pipe: oddiy fayl ham, papka ham emas, tegilmadi",
        std::string("  uy papkasidan tashqaridan olingan, zaxirada qoladi: /etc"),
        std::string("    ! roʻyxatda tushunarsiz qator, oʻtkazib yuborildi: ../escape")})
    EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
}

}  // namespace
}  // namespace tolvi::e2e
