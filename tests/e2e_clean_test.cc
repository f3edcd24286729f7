// The repair as a user runs it: what it lists, what lands in the backup, the
// cache rows it purges and the reinstall after it, in a home of the test's own.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

#include "base/test_env.h"
#include "e2e_util.h"
#include "payload_offline/tree.h"

namespace tolvi::e2e {
namespace {

namespace fs = std::filesystem;


const std::string kCaches = kWord + "Library/Caches/com.microsoft.Word";
const std::string kDry = "Tuzatish (sinov, hech narsa koʻchirilmaydi) — topilgan izlar:";
const std::string kHead = "Tuzatish: «Tolvimar» qoʻshimchasining izlari zaxiraga olinadi:";
const std::string kNone = "  (hech narsa topilmadi — izi yoʻq)";
const std::string kKept =
    "Tegilmadi: hujjatlaringiz, boshqa qoʻshimchalar va saytlar maʼlumotlari, Scheherazade New "
    "shrifti.";
const std::string kNoWord = "Diqqat: Microsoft Word topilmadi. Oʻrnatish davom etadi.";
const std::string kReady =
    "Tayyor. Word'ni toʻliq yoping (Cmd+Q) va qayta oching. Lentada «Tolvimar» tugmasi chiqadi.";
const std::string kHint =
    "Agar koʻrinmasa: Word → Insert (Qoʻshish) → Add-ins → My Add-ins → Developer Add-ins / "
    "Shared Folder.";

// Every regular file below dir with its bytes, by relative path.
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir)] = testing::slurp(e.path());
  return out;
}

std::string sqlite(const std::string& db, const std::string& stmt) { return e2e::sqlite3({db, stmt}); }

class Clean : public ::testing::Test {
 protected:
  Outcome run(std::vector<std::string> args, const std::string& wordProc = "tolvi-no-such-word",
              std::map<std::string, std::string> env = {}) {
    args.insert(args.end(), {"--lang", "uz_latn"});
    giveAway(home_);
    env.insert({{"HOME", home_.string()}, {"LANG", "C"}, {"TOLVI_WORD_PROC", wordProc}});
    return runInstaller(args, env);
  }
  // A run at a fixed clock (TOLVI_NOW, in UTC): runs that share a stamp.
  Outcome runAt(std::vector<std::string> args) {
    return run(std::move(args), "tolvi-no-such-word", {{"TOLVI_NOW", "1767323045"}, {"TZ", "UTC"}});
  }
  static constexpr const char* kStamp = "20260102-030405";  // 1767323045 in UTC
  void plant(const std::string& rel, const std::string& data = "trace") {
    testing::put(home_ / rel, data);
  }
  // --clean with the folder locked (below home) left to root: a place the user
  // may not change. run() would give it back to the user first.
  Outcome cleanWithLocked(const std::string& locked) {
    giveAway(home_);
    EXPECT_EQ(chown((home_ / locked).c_str(), 0, 0), 0);
    return runInstaller({"--clean", "--lang", "uz_latn"},
                        {{"HOME", home_.string()}, {"LANG", "C"}, {"TOLVI_WORD_PROC", "tolvi-no"}});
  }
  // Traces in all six places, one of each kind, plus other things that stay.
  std::vector<std::string> plantTraces() {
    const std::string origin = std::string("\x01", 1) + "tolvimar.uz" + std::string("\0", 1);
    plant(kWord + "Documents/wef/TolviUz.xml", "<Id>" + kId + "</Id>");
    plant(kWord + "Documents/wef/Other.xml", "<Id>00000000-0000-0000-0000-000000000000</Id>");
    plant(kWord + "Library/Application Support/Microsoft/Office/16.0/Wef/" + kId + ".manifest");
    plant(kWord + "Library/Application Support/Microsoft/Office/16.0/Wef/AggregatedCache/x", kId);
    plant(kWord + "Library/WebKit/WebsiteData/Default/A/B/origin", "xx" + origin + "xx");
    plant(kWord + "Library/WebKit/WebsiteData/Default/A/B/LocalStorage/db", "stored");
    plant(kWord + "Library/WebKit/WebsiteData/Default/Z/Y/origin", "other site");
    plant(kWord + "Library/Caches/WebKit/NetworkCache/Version 16/Records/R/Resource/rec",
          "GET https://tolvimar.uz/taskpane.html");
    plant(kHost + "WebKit/https_tolvimar.uz_0/data", "site data");
    plant(kHost + "Caches/WebKit/X-" + kId + "/inner", "cached");
    plantCache(2);
    return {
        kHost + "Caches/WebKit/X-" + kId,
        kHost + "WebKit/https_tolvimar.uz_0",
        kWord + "Documents/wef/TolviUz.xml",
        kWord + "Library/Application Support/Microsoft/Office/16.0/Wef/" + kId + ".manifest",
        kWord + "Library/Caches/WebKit/NetworkCache/Version 16/Records/R/Resource/rec",
        kWord + "Library/WebKit/WebsiteData/Default/A/B",
    };
  }
  void plantCache(int siteRows) {
    fs::create_directories(home_ / kCaches / "fsCachedData");
    std::string rows = "(100,'https://example.com/')";
    for (int i = 1; i <= siteRows; i++)
      rows += ",(" + std::to_string(i) + ",'http" + (i % 2 ? "s" : "") + "://tolvimar.uz/" +
              std::to_string(i) + "')";
    sqlite(db(),
           "CREATE TABLE cfurl_cache_response(entry_ID INTEGER PRIMARY KEY, request_key TEXT);"
           "CREATE TABLE cfurl_cache_receiver_data(entry_ID INTEGER, isDataOnFS INTEGER, receiver_data BLOB);"
           "CREATE TABLE cfurl_cache_blob_data(entry_ID INTEGER);"
           "INSERT INTO cfurl_cache_response VALUES " + rows + ";"
           "INSERT INTO cfurl_cache_receiver_data VALUES (1,1,'BODY');");
    plant(kCaches + "/fsCachedData/BODY", "body");
  }
  std::string db() const { return (home_ / kCaches / "Cache.db").string(); }
  std::string cacheLine(int n) const {
    return "  - ~/" + kCaches + "/Cache.db: shu saytning " + std::to_string(n) + " ta yozuvi";
  }
  std::vector<fs::path> backups() const {
    std::vector<fs::path> out;
    if (fs::exists(home_ / ".Trash"))
      for (const auto& e : fs::directory_iterator(home_ / ".Trash"))
        if (e.path().filename().string().rfind("Tolvimar-backup-", 0) == 0) out.push_back(e.path());
    return out;
  }
  fs::path addin() const { return home_ / kWord / "Documents/wef/TolviUz.xml"; }

  fs::path home_ = fakeHome();
};

std::vector<std::string> listed(const std::vector<std::string>& rels) {
  std::vector<std::string> out;
  for (const auto& r : rels) out.push_back("  - ~/" + r);
  return out;
}

TEST_F(Clean, DryRunListsAndChangesNothing) {
  auto traces = plantTraces();
  auto before = tree(home_);
  Outcome r = run({"--clean", "--dry-run"});
  EXPECT_EQ(r.code, 0) << r.out;
  auto want = listed(traces);
  want.insert(want.begin(), kDry);
  want.push_back(cacheLine(2));
  want.push_back(kKept);
  EXPECT_EQ(lines(r.out), want);
  EXPECT_EQ(tree(home_), before);
  EXPECT_TRUE(backups().empty());
}

TEST_F(Clean, RealRunBacksEverythingUpPurgesAndReinstalls) {
  auto traces = plantTraces();
  auto before = tree(home_);
  Outcome r = run({"--clean", "--components", "firefox"});
  EXPECT_EQ(r.code, 0) << r.out;
  auto b = backups();
  ASSERT_EQ(b.size(), 1u);
  std::string stamp = b[0].filename().string().substr(16);
  EXPECT_EQ(stamp.size(), 15u);
  EXPECT_EQ(stamp[8], '-') << stamp;

  auto got = lines(r.out);
  auto want = listed(traces);
  want.insert(want.begin(), kHead);
  want.push_back(cacheLine(2));
  want.push_back("✓ 7 ta narsa zaxiraga koʻchirildi: " + b[0].string());
  want.push_back(kKept);
  want.push_back("");
  want.push_back(kNoWord);
  want.push_back("✓ Word qoʻshimchasi (versiya 1.3.1.0): " + addin().string());
  ASSERT_GE(got.size(), want.size()) << r.out;
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<long>(want.size())), want);
  EXPECT_NE(r.out.find("✓ Firefox kengaytmasi"), std::string::npos) << r.out;
  EXPECT_EQ(got.back(), "Firefox: about:debugging sahifasida «Load Temporary Add-on» bilan papkadagi "
                        "manifest.json'ni tanlang. Firefox yopilganda kengaytma oʻchadi.");

  // Each trace sits in the backup at its place below home, byte for byte.
  auto after = tree(home_);
  for (const auto& t : traces) {
    bool any = false;
    auto moved = tree(b[0]);
    for (const auto& [rel, data] : before) {
      if (rel != t && rel.rfind(t + "/", 0) != 0) continue;
      any = true;
      EXPECT_EQ(moved[rel], data) << rel;
      if (rel != kWord + "Documents/wef/TolviUz.xml") {
        EXPECT_EQ(after.count(rel), 0u) << rel;
      }
    }
    EXPECT_TRUE(any) << t;
  }
  // What is not the add-in's stays; the emptied origin parent goes.
  for (const char* keep : {"Documents/wef/Other.xml", "Library/WebKit/WebsiteData/Default/Z/Y/origin",
                           "Library/Application Support/Microsoft/Office/16.0/Wef/AggregatedCache/x"})
    EXPECT_EQ(after[kWord + keep], before[kWord + keep]) << keep;
  EXPECT_FALSE(fs::exists(home_ / kWord / "Library/WebKit/WebsiteData/Default/A"));
  // The database: backed up as it was, the site's rows gone, the body moved.
  EXPECT_EQ(tree(b[0])[kCaches + "/Cache.db"], before[kCaches + "/Cache.db"]);
  EXPECT_EQ(tree(b[0])[kCaches + "/BODY"], "body");
  EXPECT_EQ(sqlite(db(), "SELECT group_concat(request_key) FROM cfurl_cache_response"),
            "https://example.com/\n");
  EXPECT_EQ(fs::status(b[0]).permissions() & fs::perms::all, fs::perms::owner_all);
  // Reinstalled: the carried add-in file is back in place.
  EXPECT_EQ(testing::slurp(addin()), std::string(*payload()->read("manifest.xml")));
}

TEST_F(Clean, TwelveItemsAreListedThirteenAreSummedUp) {
  for (int i = 0; i < 11; i++) plant(kWord + "Library/WebKit/https_tolvimar.uz_" + std::to_string(i) + "/x");
  plantCache(3);
  Outcome r = run({"--clean", "--dry-run"});
  auto got = lines(r.out);
  ASSERT_EQ(got.size(), 14u) << r.out;
  EXPECT_EQ(got[12], cacheLine(3));
  EXPECT_EQ(got[13], kKept);

  plant(kWord + "Library/WebKit/https_tolvimar.uz_z/x");
  r = run({"--clean"});
  EXPECT_EQ(r.code, 0) << r.out;
  got = lines(r.out);
  ASSERT_GE(got.size(), 16u) << r.out;
  EXPECT_EQ(got[12], "  - ~/" + kWord + "Library/WebKit/https_tolvimar.uz_z");  // the 12th
  EXPECT_EQ(got[13], "  … va yana 1 ta");
  EXPECT_EQ(got[14], "✓ 13 ta narsa zaxiraga koʻchirildi: " + backups().at(0).string());
  EXPECT_EQ(sqlite(db(), "SELECT count(*) FROM cfurl_cache_response"), "1\n");
}

TEST_F(Clean, NothingFound) {
  Outcome dry = run({"--clean", "--dry-run"});
  EXPECT_EQ(dry.code, 0);
  EXPECT_EQ(lines(dry.out), (std::vector<std::string>{kDry, kNone, kKept}));
  Outcome r = run({"--clean"});
  EXPECT_EQ(r.code, 0) << r.out;
  auto got = lines(r.out);
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 5),
            (std::vector<std::string>{kHead, kNone, kKept, "", kNoWord}));
  EXPECT_TRUE(backups().empty());
  EXPECT_TRUE(fs::exists(addin()));
}

TEST_F(Clean, TheInstalledAddinIsFoundAndWrittenAgain) {
  ASSERT_EQ(run({"--install"}).code, 0);  // nothing to clean in a fresh home
  std::string installed = testing::slurp(addin());
  Outcome r = run({"--clean"});
  EXPECT_EQ(r.code, 0) << r.out;
  auto got = lines(r.out);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[1], "  - ~/" + kWord + "Documents/wef/TolviUz.xml");
  auto b = backups();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(got[2], "✓ 1 ta narsa zaxiraga koʻchirildi: " + b[0].string());
  EXPECT_EQ(testing::slurp(b[0] / kWord / "Documents/wef/TolviUz.xml"), installed);
  EXPECT_EQ(testing::slurp(addin()), installed);
}

TEST_F(Clean, WordOpenWithNobodyToAsk) {
  testing::TempDir bin;
  const std::string name = fakeWordName("c");
  testing::FakeProcess word(bin.path(), name);
  ASSERT_TRUE(word.started());
  auto traces = plantTraces();
  auto before = tree(home_);
  Outcome r = run({"--clean"}, name);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                              "Word ochiq. Tuzatishdan oldin uni toʻliq yoping (Cmd+Q). Saqlanmagan "
                              "hujjatlarni avval saqlang.",
                              "Bekor qilindi, hech narsa oʻzgarmadi.",
                          }));
  EXPECT_EQ(tree(home_), before);

  // A dry run lists without asking anyone.
  r = run({"--clean", "--dry-run"}, name);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(lines(r.out).size(), traces.size() + 3);

  // The install goes ahead without cleaning.
  r = run({"--install"}, name);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(lines(r.out).at(1), "Diqqat: Word ochiq. Oʻrnatgandan keyin uni toʻliq yopib, qayta oching.");
  EXPECT_EQ(r.out.find(kHead), std::string::npos);
  EXPECT_TRUE(backups().empty());
  EXPECT_TRUE(fs::exists(home_ / kHost / "WebKit/https_tolvimar.uz_0/data"));
}

TEST_F(Clean, InstallRunsTheRepairUnlessTheAddinIsLeftOut) {
  auto traces = plantTraces();
  Outcome r = run({"--install", "--components", "chrome"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find(kHead), std::string::npos);
  EXPECT_TRUE(backups().empty());

  r = run({"--install"});
  EXPECT_EQ(r.code, 0) << r.out;
  auto got = lines(r.out);
  ASSERT_GT(got.size(), traces.size() + 2);
  EXPECT_EQ(got[0], kHead);
  EXPECT_EQ(got[traces.size() + 2], "✓ 7 ta narsa zaxiraga koʻchirildi: " + backups().at(0).string());
  EXPECT_EQ(got.back(), kHint);
}

TEST_F(Clean, ALeftoverThatCannotBeMovedIsReportedAndStays) {
  if (!asRoot()) GTEST_SKIP() << "needs root to make a folder the user cannot change";
  for (int i = 10; i < 24; i++)
    plant(kWord + "Library/WebKit/https_tolvimar.uz_" + std::to_string(i) + "/x");
  // The 15th, sorted last, lies in a folder the user may not change.
  std::string locked = kWord + "Library/WebKit/zLocked";
  plant(locked + "/https_tolvimar.uz_0/x", "stays");
  Outcome r = cleanWithLocked(locked);
  EXPECT_EQ(r.code, 0) << r.out;
  auto got = lines(r.out);
  ASSERT_GE(got.size(), 17u) << r.out;
  EXPECT_EQ(got[12], "  - ~/" + kWord + "Library/WebKit/https_tolvimar.uz_21");
  EXPECT_EQ(got[13], "    ! rename " + (home_ / locked).string() + "/https_tolvimar.uz_0 " +
                         backups().at(0).string() + "/" + locked + "/https_tolvimar.uz_0: Permission denied");
  // A refusal inside Word's container may be the system's: the user learns where to allow it.
  EXPECT_TRUE(got[14].starts_with("Diqqat: macOS boshqa dasturning maʼlumotlariga kirish ruxsatini bermadi (" +
                                  (home_ / "Library/Containers/com.microsoft.Word").string() + ")"))
      << got[14];
  EXPECT_EQ(got[15], "  … va yana 3 ta");
  EXPECT_EQ(got[16], "✓ 14 ta narsa zaxiraga koʻchirildi: " + backups().at(0).string());
  EXPECT_EQ(testing::slurp(home_ / locked / "https_tolvimar.uz_0/x"), "stays");
}

// Two repairs of one stamp (the same second, or the hour the clock repeats)
// each keep their own backup: the second's Cache.db never replaces the first's.
TEST_F(Clean, RunsOfOneStampKeepTheirOwnBackups) {
  plantTraces();
  std::string firstDb = testing::slurp(db());
  Outcome r = runAt({"--clean"});
  EXPECT_EQ(r.code, 0) << r.out;
  fs::remove(db());
  plant(kWord + "Library/WebKit/https_tolvimar.uz_9/x", "second trace");
  plantCache(3);
  std::string secondDb = testing::slurp(db());
  ASSERT_NE(firstDb, secondDb);
  r = runAt({"--clean"});
  EXPECT_EQ(r.code, 0) << r.out;
  fs::path first = home_ / ".Trash" / (std::string("Tolvimar-backup-") + kStamp);
  fs::path second = first.string() + "-2";
  EXPECT_EQ(testing::slurp(first / kCaches / "Cache.db"), firstDb);
  EXPECT_EQ(testing::slurp(second / kCaches / "Cache.db"), secondDb);
  EXPECT_EQ(testing::slurp(second / kWord / "Library/WebKit/https_tolvimar.uz_9/x"), "second trace");
  EXPECT_FALSE(fs::exists(first / kCaches / "Cache.db-2"));
  EXPECT_EQ(fs::status(second).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_NE(r.out.find("✓ 3 ta narsa zaxiraga koʻchirildi: " + second.string() + "\n"), std::string::npos)
      << r.out;
}

// When nothing could be moved the summary says so: no tick, no backup
// named, exit code 1, and never "nothing found".
TEST_F(Clean, EveryMoveFailedIsAFailure) {
  auto traces = plantTraces();
  plant(".Trash", "a file where the Trash should be");
  Outcome r = run({"--clean"});
  EXPECT_EQ(r.code, 1) << r.out;
  const std::string err = "    ! mkdir " + (home_ / ".Trash").string() + ": not a directory";
  std::vector<std::string> want = {kHead};
  for (const auto& l : listed(traces)) want.insert(want.end(), {l, err});
  want.insert(want.end(), {cacheLine(2), err,
                           "! Tuzatish bajarilmadi: hech narsa zaxiraga koʻchirilmadi (sabablari yuqorida).",
                           kKept, ""});
  auto got = lines(r.out);
  ASSERT_GE(got.size(), want.size()) << r.out;
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<long>(want.size())), want);
  EXPECT_EQ(r.out.find("zaxiraga koʻchirildi"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(kNone), std::string::npos) << r.out;
  EXPECT_EQ(sqlite(db(), "SELECT count(*) FROM cfurl_cache_response"), "3\n");  // not purged
  EXPECT_TRUE(fs::exists(home_ / kHost / "WebKit/https_tolvimar.uz_0/data"));
}

// The backup folder could be made, but the one trace cannot leave its
// folder: the folders made for it go again, and the run is a failure.
TEST_F(Clean, ATraceThatCannotLeaveLeavesNoBackupBehind) {
  if (!asRoot()) GTEST_SKIP() << "needs root to make a folder the user cannot change";
  std::string locked = kWord + "Library/WebKit/zLocked";
  plant(locked + "/https_tolvimar.uz_0/x", "stays");
  Outcome r = cleanWithLocked(locked);
  EXPECT_EQ(r.code, 1) << r.out;
  auto got = lines(r.out);
  ASSERT_GE(got.size(), 6u) << r.out;
  EXPECT_EQ(got[1], "  - ~/" + locked + "/https_tolvimar.uz_0");
  EXPECT_EQ(got[2].rfind("    ! rename ", 0), 0u) << got[2];
  // A refusal inside Word's container also says where the user allows it.
  EXPECT_EQ(got[3].rfind("Diqqat: macOS ", 0), 0u) << got[3];
  EXPECT_EQ(got[4], "! Tuzatish bajarilmadi: hech narsa zaxiraga koʻchirilmadi (sabablari yuqorida).");
  EXPECT_EQ(got[5], kKept);
  EXPECT_TRUE(backups().empty());
  EXPECT_EQ(testing::slurp(home_ / locked / "https_tolvimar.uz_0/x"), "stays");
}

// A link where the repair would read or write: told on its line, left
// alone, and nothing outside the home folder is touched.
TEST_F(Clean, LinksAreToldAndLeftAlone) {
  const std::string backupName = std::string("Tolvimar-backup-") + kStamp;
  const struct {
    const char* name;
    std::string link;  // below home, made a link to the outside folder
    bool told;         // the link is named in the output
  } cases[] = {
      {"the Trash", ".Trash", true},
      {"this run's backup folder name", ".Trash/" + backupName, false},
      {"a folder above a searched root", kWord + "Documents", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home_);
    fs::create_directories(home_);
    testing::TempDir outside;
    testing::put(outside / "wef/TolviUz.xml", "<Id>" + kId + "</Id> not the user's to move");
    plant(kHost + "WebKit/https_tolvimar.uz_0/data", "site data");
    fs::create_directories(fs::path(home_ / c.link).parent_path());
    ASSERT_EQ(symlink(outside.path().c_str(), (home_ / c.link).c_str()), 0);
    auto before = tree(outside.path());
    Outcome r = runAt({"--clean"});
    EXPECT_EQ(tree(outside.path()), before) << r.out;
    const std::string told =
        "    ! bu yerda simvolik havola bor, unga tegilmadi: ~/" + c.link;
    EXPECT_EQ(r.out.find(told + "\n") != std::string::npos, c.told) << r.out;
    if (!c.told) {
      // Passed over for a folder of this run's own.
      EXPECT_EQ(r.code, 0) << r.out;
      EXPECT_EQ(testing::slurp(home_ / ".Trash" / (backupName + "-2") / kHost /
                               "WebKit/https_tolvimar.uz_0/data"),
                "site data");
    }
  }
}

// A name from the disk with a line feed, a carriage return or an escape
// sequence is shown escaped: it forges no listing line and no colour.
TEST_F(Clean, ControlCharactersInNamesAreShownEscaped) {
  plant(kWord + "Library/WebKit/https_tolvimar.uz_0\n  - forged\r\x1b[31m/x");
  for (bool dry : {true, false}) {
    Outcome r = run(dry ? std::vector<std::string>{"--clean", "--dry-run"} : std::vector<std::string>{"--clean"});
    EXPECT_EQ(r.code, 0) << r.out;
    auto got = lines(r.out);
    ASSERT_GE(got.size(), 2u) << r.out;
    EXPECT_EQ(got[1], "  - ~/" + kWord + "Library/WebKit/https_tolvimar.uz_0\\n  - forged\\r\\x1b[31m");
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
  }
}

// The reinstall fails (here: no file may grow past 16 bytes, as on a full
// disk) after the repair moved the add-in file into the backup: the old file
// goes back in place, and the run says so.
TEST_F(Clean, AFailedReinstallPutsTheOldAddinBack) {
  ASSERT_EQ(run({"--install"}).code, 0);
  std::string installed = testing::slurp(addin());
  auto fullDisk = [&] {
    struct rlimit old;
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 16;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);  // a write then fails with EFBIG
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Outcome r = run({"--clean"});
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    return r;
  };
  const std::string restored =
      "\n✓ Yangi fayl yozilmadi, eski qoʻshimcha fayli zaxiradan joyiga qaytarildi: " + addin().string() + "\n";
  Outcome r = fullDisk();
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_EQ(testing::slurp(addin()), installed);
  EXPECT_NE(r.out.find(restored), std::string::npos) << r.out;

  // A run stopped between the move and the put-back left the file in its
  // backup; the next failed run takes it from the newest backup that has one.
  fs::remove(addin());
  const std::string rel = kWord + "Documents/wef/TolviUz.xml";
  plant(".Trash/Tolvimar-backup-20250101-000000-2/" + rel, "older, though a second run");
  plant(".Trash/Tolvimar-backup-20250102-000000/" + rel, "newest");
  plant(".Trash/Tolvimar-backup-20241231-000000/" + rel, "oldest");
  r = fullDisk();
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_EQ(testing::slurp(addin()), "newest");
  EXPECT_NE(r.out.find(restored), std::string::npos) << r.out;
  EXPECT_EQ(testing::slurp(home_ / ".Trash/Tolvimar-backup-20250101-000000-2" / rel), "older, though a second run");
}

// A cache database that is a link, or a FIFO, is never opened: every way in
// lists it with the reason, promptly, and the repair does not count it.
TEST_F(Clean, AnOddCacheDatabaseIsReportedNotCountedAndNeverWaitedOn) {
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "link" : "fifo");
    home_ = fakeHome();
    auto traces = plantTraces();
    testing::TempDir elsewhere;
    std::string db = this->db(), moved = elsewhere / "Cache.db";
    if (link) {
      fs::rename(db, moved);
      fs::create_symlink(moved, db);
    } else {
      fs::remove(db);
      ASSERT_EQ(mkfifo(db.c_str(), 0644), 0);
    }
    std::string line = "  - ~/" + kCaches + "/Cache.db ! ~/" + kCaches + "/Cache.db — " +
                       (link ? "havola (symlink)" : "oddiy fayl emas") +
                       ": kesh ochilmadi va oʻzgartirilmadi";
    Outcome dry = run({"--clean", "--dry-run"});
    auto want = listed(traces);
    want.insert(want.begin(), kDry);
    want.push_back(line);
    want.push_back(kKept);
    EXPECT_EQ(lines(dry.out), want);

    Outcome r = run({"--clean"});
    EXPECT_EQ(r.code, 0) << r.out;
    auto got = lines(r.out);
    ASSERT_GE(got.size(), traces.size() + 3) << r.out;
    EXPECT_EQ(got[traces.size() + 1], line);
    EXPECT_EQ(got[traces.size() + 2], "✓ 6 ta narsa zaxiraga koʻchirildi: " + backups().at(0).string());
    EXPECT_EQ(lines(run({"--install"}).out).at(2), line);  // the installed add-in, then the cache
    if (link) {
      EXPECT_TRUE(fs::is_symlink(db));
      EXPECT_EQ(sqlite(moved, "SELECT count(*) FROM cfurl_cache_response"), "3\n");
    }
    fs::remove_all(home_);
  }
}

TEST_F(Clean, SuperuserIsRefusedEvenForADryRun) {
  if (!asRoot()) GTEST_SKIP() << "needs root";
  plantTraces();
  for (bool dry : {true, false}) {
    std::vector<std::string> args = {"--clean", "--lang", "uz_latn"};
    if (dry) args.push_back("--dry-run");
    Outcome r = runInstaller(args, {{"HOME", home_.string()}, {"LANG", "C"}}, /*asUser=*/false);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out,
              "Buni administrator (root) sifatida emas, oddiy foydalanuvchi sifatida ishga "
              "tushiring: qoʻshimcha va shrift foydalanuvchi papkasiga oʻrnatiladi.\n");
  }
  EXPECT_TRUE(backups().empty());
}

}  // namespace
}  // namespace tolvi::e2e
