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
  // Something from outside home, and a list with a line out of home.
  testing::put(backup / "_/etc/hosts", "outside");
  testing::put(backup / "restored.txt", "../escape\n");

  Outcome r = run({"--restore"});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_EQ(testing::slurp(home_ / kAddin), "<Id>" + kId + "</Id> old");
  EXPECT_EQ(testing::slurp(home_ / kTrace), "site data");
  EXPECT_EQ(testing::slurp(home_ / (kWord + "Documents/wef/extra.txt")), "extra");
  EXPECT_EQ(testing::slurp(home_ / kCaches / "fsCachedData/BODY"), "body");
  EXPECT_EQ(testing::slurp(home_ / kDb), liveDb);
  EXPECT_FALSE(fs::exists(home_ / (kDb + "-wal")));
  // What stayed, each named on its line.
  for (const std::string& left : {kDb + "-wal", std::string("_/etc/hosts"), std::string("restored.txt")})
    EXPECT_TRUE(fs::exists(fs::symlink_status(backup / left))) << left;
  for (const std::string& line :
       {"    ! ~/.Trash/" + std::string(kBackup) + "/" + kDb + "-wal: Cache.db nusxasisiz qaytarilmaydi",
        std::string("  uy papkasidan tashqaridan olingan, zaxirada qoladi: /etc"),
        std::string("    ! roʻyxatda tushunarsiz qator, oʻtkazib yuborildi: ../escape")})
    EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(lines(r.out).back(), "Qaytarilmaganlari zaxirada qoldi: ~/.Trash/" + std::string(kBackup));
}

// What stands in the way goes into the new backup whatever its kind, as a
// file in the way of a file does, and the undo brings it back.
TEST_F(Restore, WhatStandsInTheWayIsSetAsideWhateverItsKind) {
  enum What { file, folder, pipe };
  const struct {
    std::string rel;
    What inBackup, atHome;
  } cases[] = {
      {"Documents/a", file, folder},
      {"Documents/b", folder, file},
      {"Documents/c", file, pipe},
  };
  auto make = [](const fs::path& at, What what, const std::string& text) {
    if (what == file) testing::put(at, text);
    if (what == folder) testing::put(at / "inner", text);
    if (what == pipe) {
      fs::create_directories(at.parent_path());
      ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
    }
  };
  const fs::path backup = home_ / ".Trash" / kBackup;
  for (const auto& c : cases) {
    make(backup / c.rel, c.inBackup, "from the backup");
    make(home_ / c.rel, c.atHome, "the home's");
  }
  const auto home = tree(home_ / "Documents"), fromBackup = tree(backup / "Documents");
  Outcome r = run({"--restore"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(tree(home_ / "Documents"), fromBackup) << r.out;
  for (const auto& c : cases)
    EXPECT_NE(r.out.find("  - ~/" + c.rel + "\n    joyidagi narsa yangi zaxiraga olinadi: ~/" + c.rel + "\n"),
              std::string::npos)
        << r.out;
  const fs::path undo = home_ / ".Trash" / (std::string(kBackup) + "-2");
  r = run({"--restore", undo.string()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(tree(home_ / "Documents"), home);
}

// The backup's own names at its top, its record and its "_" folder, are
// never taken from the home as such: entries of those names go into the new
// backup under other names, and the undo gives them back.
TEST_F(Restore, HomeEntriesNamedLikeTheBackupsOwnComeBackWithTheUndo) {
  const fs::path backup = home_ / ".Trash" / kBackup;
  testing::put(home_ / "restored.txt", "my notes");
  testing::put(home_ / "_/keep", "kept");
  testing::put(backup / "%restored.txt", "notes from the backup");
  testing::put(backup / "%_/keep", "kept in the backup");
  Outcome r = run({"--restore"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(testing::slurp(home_ / "restored.txt"), "notes from the backup");
  EXPECT_EQ(testing::slurp(home_ / "_/keep"), "kept in the backup");
  r = run({"--restore", (home_ / ".Trash" / (std::string(kBackup) + "-2")).string()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(testing::slurp(home_ / "restored.txt"), "my notes");
  EXPECT_EQ(testing::slurp(home_ / "_/keep"), "kept");
  // And the undo of the undo: the backup's again.
  r = run({"--restore"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(testing::slurp(home_ / "restored.txt"), "notes from the backup");
  EXPECT_EQ(testing::slurp(home_ / "_/keep"), "kept in the backup");
}

// A folder of the backup that cannot be read is told, and what it holds
// counts as not put back; the last line names the backup that keeps it.
TEST_F(Restore, ABackupFolderThatCannotBeReadIsTold) {
  const fs::path backup = home_ / ".Trash" / kBackup;
  testing::put(home_ / "Library/x/inner/a", "the home's");
  testing::put(backup / "Library/x/inner/b", "shut in");
  testing::put(backup / "Library/y", "free");
  giveAway(home_);
  fs::permissions(backup / "Library/x/inner", fs::perms::none);
  Outcome r = run({"--restore"});
  fs::permissions(backup / "Library/x/inner", fs::perms::owner_all);
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_EQ(testing::slurp(home_ / "Library/y"), "free");
  EXPECT_NE(r.out.find("    ! opendir ~/.Trash/" + std::string(kBackup) + "/Library/x/inner: Permission denied\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(lines(r.out).back(), "Qaytarilmaganlari zaxirada qoldi: ~/.Trash/" + std::string(kBackup));
}

// A move back that fails returns what was set aside for it, claims nothing,
// keeps no folder for nothing, and names its places from "~".
TEST_F(Restore, AFailedMoveBackKeepsWhatStoodThere) {
  const fs::path backup = home_ / ".Trash" / kBackup;
  testing::put(home_ / "Library/d/f", "the home's");
  testing::put(backup / "Library/d/f", "the backup's");
  giveAway(home_);
  fs::permissions(backup / "Library/d", fs::perms::owner_read | fs::perms::owner_exec);  // f cannot leave it
  Outcome r = run({"--restore"});
  fs::permissions(backup / "Library/d", fs::perms::owner_all);
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_EQ(testing::slurp(home_ / "Library/d/f"), "the home's");
  EXPECT_EQ(r.out.find("✓"), std::string::npos) << r.out;
  const std::string b = "~/.Trash/" + std::string(kBackup);
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                              "Tiklash: zaxiradagi narsalar joyiga qaytariladi (" + b + "):",
                              "  - ~/Library/d/f",
                              "    joyidagi narsa yangi zaxiraga olinadi: ~/Library/d/f",
                              "    ! rename " + b + "/Library/d/f ~/Library/d/f: Permission denied",
                              "! Tiklash bajarilmadi: hech narsa qaytarilmadi (sabablari yuqorida).",
                              "Qaytarilmaganlari zaxirada qoldi: " + b,
                          }));
  EXPECT_FALSE(fs::exists(home_ / ".Trash" / (std::string(kBackup) + "-2")));
}

// The listing as the repair's: a dozen items, then a count; names that are
// no UTF-8 shown escaped; and a dry run's lines those of the real run.
TEST_F(Restore, TheListingIsLimitedEscapedAndTheSameDryOrReal) {
  const fs::path backup = home_ / ".Trash" / kBackup;
  testing::put(backup / "Library/a\xff.txt", "odd");
  for (int i = 0; i < 14; i++) testing::put(backup / ("Library/many/item" + std::to_string(10 + i)), "x");
  testing::put(home_ / "Library/many/item10", "in the way");
  // What an earlier restore put in place and its record names: taken out.
  testing::put(home_ / "Library/taken", "put there");
  struct stat st;
  ASSERT_EQ(lstat((home_ / "Library/taken").c_str(), &st), 0);
  testing::put(backup / "restored.txt", "from Tolvimar-backup-20260101-000000\nfill " + std::to_string(st.st_dev) +
                                            " " + std::to_string(st.st_ino) + " Library/taken\ndone\n");
  std::vector<std::string> want = {"  joyidagi narsa yangi zaxiraga olinadi: ~/Library/taken",
                                   "  - ~/Library/a\\xff.txt",
                                   "  - ~/Library/many/item10",
                                   "    joyidagi narsa yangi zaxiraga olinadi: ~/Library/many/item10"};
  for (int i = 11; i < 20; i++) want.push_back("  - ~/Library/many/item" + std::to_string(i));
  want.push_back("  … va yana 4 ta");
  Outcome dry = run({"--restore", "--dry-run"});
  EXPECT_EQ(dry.code, 0) << dry.out;
  auto got = lines(dry.out);
  EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), want);
  Outcome real = run({"--restore"});
  EXPECT_EQ(real.code, 0) << real.out;
  got = lines(real.out);
  ASSERT_EQ(got.size(), want.size() + 3) << real.out;
  EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end() - 2), want);
  EXPECT_EQ(got[got.size() - 2], "✓ 15 ta narsa joyiga qaytarildi.");
}

}  // namespace
}  // namespace tolvi::e2e
