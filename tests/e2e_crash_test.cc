// The installer killed (SIGKILL) before each of its file-system changes, in
// installs, a repair and an uninstall, through the TOLVI_STOP_AT hook. After
// each kill: whatever is in place is whole (old or new), nothing taken away is
// lost (it is in place, in the Trash or in the backup, byte for byte), and
// Word's URL cache holds all of the site's rows or none. A second run then
// finishes as an uninterrupted one does and leaves no temporary names.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <regex>
#include <set>
#include <thread>

#include "base/test_env.h"
#include "e2e_util.h"

namespace tolvi::e2e {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;  // path below home → bytes

const std::string kAddin = kWord + "Documents/wef/TolviUz.xml";
const std::string kCaches = kWord + "Library/Caches/com.microsoft.Word/";
const std::string kDb = kCaches + "Cache.db";
const std::string kExtBase = "Library/Application Support/TolviUz/";
const std::string kKinds[] = {kExtBase + "browser-extension", kExtBase + "browser-extension-firefox"};
const std::string kSite = "request_key LIKE 'https://tolvimar.uz/%' OR request_key LIKE 'http://tolvimar.uz/%'";

Tree files(const fs::path& dir) {
  Tree out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir)] = testing::slurp(e.path());
  return out;
}

// The files of t below the folder rel, relative to it.
Tree below(const Tree& t, const std::string& rel) {
  Tree out;
  for (auto it = t.lower_bound(rel + "/"); it != t.end() && it->first.starts_with(rel + "/"); ++it)
    out[it->first.substr(rel.size() + 1)] = it->second;
  return out;
}

// A name that an interrupted run may leave and the next one must take away.
bool scratchName(const std::string& rel) {
  static const std::regex scratch(R"((^|/)[^/]*(\.tmp-[a-z0-9]{8}|\.new|\.old)(/|$))");
  return std::regex_search(rel, scratch);
}

// Where a file in the Trash came from: the paths below home it may stand for.
std::vector<std::string> origins(const std::string& rel) {
  static const std::regex backup(R"(\.Trash/Tolvimar-backup-\d{8}-\d{6}(?:-\d+)?/(.*?)(-\d+)?)");
  static const std::regex addin(R"(\.Trash/TolviUz\.xml\.\d+(-\d+)?)");
  static const std::regex ext(R"(\.Trash/TolviUz-([^/]+)\.\d+(-\d+)?/(.*))");
  std::smatch m;
  if (std::regex_match(rel, m, backup)) {
    std::string at = m[1].str() + m[2].str();
    // The URL cache's body files land beside the database's copy.
    if (at.starts_with(kCaches)) return {at, kCaches + "fsCachedData/" + at.substr(kCaches.size())};
    return {at, m[1].str()};
  }
  if (std::regex_match(rel, m, addin)) return {kAddin};
  if (std::regex_match(rel, m, ext)) return {kExtBase + m[1].str() + "/" + m[3].str()};
  return {};
}

bool inTrash(const std::string& rel) { return rel.starts_with(".Trash/"); }

// o's bytes are in place, or in the Trash or a backup under a name for o.
bool kept(const Tree& t, const std::string& o, const std::string& bytes) {
  auto it = t.find(o);
  if (it != t.end() && it->second == bytes) return true;
  for (auto i = t.lower_bound(".Trash/"); i != t.end() && inTrash(i->first); ++i)
    if (i->second == bytes)
      for (const auto& from : origins(i->first))
        if (from == o) return true;
  return false;
}

std::string sqlite(const std::string& db, const std::string& stmt) {
  return e2e::sqlite3({"-readonly", db, stmt}, true);
}

void put(const fs::path& home, const std::string& rel, const std::string& data) {
  testing::put(home / rel, data);
}

const std::string kOldAddin =
    "<?xml version=\"1.0\"?><OfficeApp><Id>" + kId + "</Id><Version>1.0.0.0</Version></OfficeApp>\n";

// An extension unpacked by an older release: other files, other version.
void oldExtensions(const fs::path& home) {
  for (const auto& kind : kKinds) {
    put(home, kind + "/manifest.json", R"({"manifest_version": 3, "version": "0.9.0"})");
    put(home, kind + "/old-only.js", "// gone in the new release\n");
    put(home, kind + "/icons/16.png", "old icon");
  }
}

// Traces in all six places the repair searches, things that stay, and a URL
// cache with two rows of the site (one with a body file) and one of another.
void traces(const fs::path& home) {
  const std::string origin = std::string("\x01", 1) + "tolvimar.uz" + std::string("\0", 1);
  put(home, kAddin, kOldAddin);
  put(home, kWord + "Documents/wef/Other.xml", "<Id>00000000-0000-0000-0000-000000000000</Id>");
  put(home, kWord + "Library/Application Support/Microsoft/Office/16.0/Wef/" + kId + ".manifest", "m");
  put(home, kWord + "Library/Application Support/Microsoft/Office/16.0/Wef/{x}/data", "uses " + kId);
  put(home, kWord + "Library/WebKit/WebsiteData/Default/A/B/origin", "xx" + origin + "xx");
  put(home, kWord + "Library/WebKit/WebsiteData/Default/A/B/LocalStorage/db", "stored");
  put(home, kWord + "Library/WebKit/WebsiteData/Default/Z/Y/origin", "other site");
  put(home, kWord + "Library/Caches/WebKit/NetworkCache/Version 16/Records/R/Resource/rec",
      "GET https://tolvimar.uz/taskpane.html");
  put(home, kHost + "WebKit/https_tolvimar.uz_0/data", "site data");
  put(home, kHost + "Caches/WebKit/X-" + kId + "/inner", "cached");
  put(home, kCaches + "fsCachedData/BODY", "body");
  put(home, kCaches + "fsCachedData/OTHER", "other body");
  std::string db = (home / kDb).string();
  // Without the checkpoint on close the rows stay in Cache.db-wal, as while Word runs.
  std::vector<std::string> args = {"/usr/bin/sqlite3", "-cmd", ".dbconfig no_ckpt_on_close on", db,
                                   "PRAGMA journal_mode=WAL;"
                                   "CREATE TABLE cfurl_cache_response(entry_ID INTEGER PRIMARY KEY, request_key TEXT);"
                                   "CREATE TABLE cfurl_cache_receiver_data(entry_ID INTEGER, isDataOnFS INTEGER, receiver_data BLOB);"
                                   "CREATE TABLE cfurl_cache_blob_data(entry_ID INTEGER);"
                                   "INSERT INTO cfurl_cache_response VALUES (1,'https://tolvimar.uz/a'),"
                                   "(2,'http://tolvimar.uz/b'),(100,'https://example.com/');"
                                   "INSERT INTO cfurl_cache_receiver_data VALUES (1,1,'BODY'),(100,1,'OTHER');"
                                   "INSERT INTO cfurl_cache_blob_data VALUES (1),(2),(100);"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;  // it answers each setting on standard output
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), nullptr);
  posix_spawn_file_actions_destroy(&quiet);
  ASSERT_EQ(spawned, 0);
  int st;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  void (*prepare)(const fs::path& home);
  int atLeast;  // kill points this case covers, so that the hook cannot go quiet
  std::map<std::string, std::string> env = {};
  bool fullDisk = false;  // no file may grow past 16 bytes: every install write fails
  int code = 0;           // the exit code of a whole run
};

// Every run of a case with this clock gets one stamp: the backup folder of
// that stamp is taken already.
const std::map<std::string, std::string> kFixedClock = {{"TOLVI_NOW", "1767323045"}, {"TZ", "UTC"}};
const std::string kTakenBackup = ".Trash/Tolvimar-backup-20260102-030405/";

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"InstallIntoAnEmptyHome", {"--install", "--components", "word,font,chrome,firefox"},
     [](const fs::path&) {}, 60},
    {"InstallOverAnOlderRelease", {"--install", "--components", "word,font,chrome,firefox"},
     [](const fs::path& home) {
       put(home, kAddin, kOldAddin);
       oldExtensions(home);
       put(home, "Library/Fonts/ScheherazadeNew-Regular.ttf", "a font of the user's");
     },
     60},
    {"InstallOnlyTheExtensionsOverOlderOnes", {"--install", "--components", "chrome,firefox"},
     oldExtensions, 40},
    {"Repair", {"--clean", "--components", "chrome"},
     [](const fs::path& home) {
       traces(home);
       oldExtensions(home);
     },
     50},
    {"RepairInATakenStamp", {"--clean"},
     [](const fs::path& home) {
       traces(home);
       put(home, kTakenBackup + kDb, "an earlier repair's copy");
       put(home, kTakenBackup + kAddin, kOldAddin + "<!-- earlier -->");
     },
     30, kFixedClock},
    {"RepairWhoseReinstallFails", {"--clean"},
     [](const fs::path& home) {
       put(home, kAddin, kOldAddin);
       put(home, kHost + "WebKit/https_tolvimar.uz_0/data", "site data");
     },
     5, {}, true, 1},
    // The dry run copies a log-mode cache to count it privately: a stop
    // there leaves Word's folders as they were.
    {"DryRepair", {"--clean", "--dry-run"}, traces, 6},
    {"UninstallEverything", {"--uninstall"},
     [](const fs::path& home) {
       put(home, kAddin, kOldAddin);
       oldExtensions(home);
     },
     4},
};

// Homes live in memory where there is room: the runs flush every file they
// write, which a disk makes slow and a kill test multiplies.
fs::path scratchHome() {
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = base + "/tolvi-kill-XXXXXX";
  if (!mkdtemp(tmpl.data())) std::abort();
  chmod(tmpl.c_str(), 0755);
  giveAway(tmpl);
  return tmpl;
}

class Killed : public ::testing::TestWithParam<Case> {
 protected:
  ~Killed() override { fs::remove_all(template_); }

  // A home of its own for one run, made from the case's template.
  fs::path freshHome() {
    fs::path home = scratchHome();
    fs::copy(template_, home, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Every entry, each failure named (a home the user cannot write into
    // would fail the second run for a reason of the test's own).
    if (asRoot()) {
      Ids u = nobody();
      for (const auto& e : fs::recursive_directory_iterator(home))
        if (lchown(e.path().c_str(), u.uid, u.gid) != 0)
          ADD_FAILURE() << "chown " << e.path() << ": " << std::strerror(errno);
    }
    // Scratch files of its own beside it, so that stopped runs of other
    // workers leave nothing there for this one to sweep.
    fs::create_directory(scratchOf(home));
    giveAway(scratchOf(home));
    return home;
  }
  static std::string scratchOf(const fs::path& home) { return home.string() + "-tmp"; }
  static void dropHome(const fs::path& home) {
    fs::remove_all(home);
    fs::remove_all(scratchOf(home));
  }
  Outcome run(const fs::path& home, long stopAt) {
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"--lang", "uz_latn"});
    std::map<std::string, std::string> env = GetParam().env;
    env.insert({{"HOME", home.string()}, {"LANG", "C"}, {"TOLVI_WORD_PROC", fakeWordName("k")},
                {"TMPDIR", scratchOf(home)}});
    if (stopAt > 0) env["TOLVI_STOP_AT"] = std::to_string(stopAt);
    std::vector<std::string> wrap;
    if (GetParam().fullDisk) wrap = {"/usr/bin/prlimit", "--fsize=16", "--"};
    return runInstaller(args, env, true, "", wrap);
  }
  std::pair<std::string, std::string> rows(const fs::path& home) {
    return {sqlite((home / kDb).string(), "SELECT count(*) FROM cfurl_cache_response WHERE " + kSite),
            sqlite((home / kDb).string(), "SELECT group_concat(entry_ID) FROM cfurl_cache_response WHERE NOT (" +
                                              kSite + ")")};
  }

  // What a run stopped anywhere, or run to its end, may leave.
  void expectSafe(const fs::path& home, bool finished) {
    Tree now = files(home);
    for (const auto& [rel, bytes] : now) {
      if (scratchName(rel)) {
        EXPECT_FALSE(finished) << "left behind: " << rel;
        continue;
      }
      if (rel.starts_with(kDb)) continue;  // the database is looked at by its rows
      if (inTrash(rel)) {
        // What the Trash held before stays as it was.
        bool known = before_.count(rel) && before_.at(rel) == bytes;
        // The log's index is rewritten by every reader: its copy is whatever it was.
        known = known || rel.ends_with("Cache.db-shm");
        for (const auto& o : origins(rel))
          known = known || (before_.count(o) && before_.at(o) == bytes) || (after_.count(o) && after_.at(o) == bytes);
        EXPECT_TRUE(known) << "in the Trash but not a whole file from home: " << rel;
      } else if (finished) {
        EXPECT_TRUE(after_.count(rel) && after_.at(rel) == bytes) << "not as a whole run leaves it: " << rel;
      } else {
        EXPECT_TRUE((before_.count(rel) && before_.at(rel) == bytes) || (after_.count(rel) && after_.at(rel) == bytes))
            << "neither the old nor the new file: " << rel;
      }
    }
    for (const auto& [rel, bytes] : before_) {
      // What a whole run keeps, a stopped one keeps as well.
      EXPECT_TRUE(!kept(after_, rel, bytes) || kept(now, rel, bytes)) << "lost: " << rel;
    }
    if (finished) {
      for (const auto& [rel, bytes] : after_)
        EXPECT_TRUE(inTrash(rel) || rel.starts_with(kDb) || now.count(rel)) << "missing: " << rel;
    }
    for (const auto& kind : kKinds) {
      Tree got = below(now, kind);
      if (finished) {
        EXPECT_EQ(got, below(after_, kind)) << kind;
      } else {
        EXPECT_TRUE(got == below(before_, kind) || got == below(after_, kind)) << "not one whole package: " << kind;
      }
    }
    if (before_.count(kDb)) {
      EXPECT_EQ(sqlite((home / kDb).string(), "PRAGMA integrity_check"), "ok\n");
      auto [site, others] = rows(home);
      if (finished) {
        EXPECT_EQ(site, afterRows_.first);
      } else {
        EXPECT_TRUE(site == beforeRows_.first || site == afterRows_.first) << "some of the site's rows: " << site;
      }
      EXPECT_EQ(others, beforeRows_.second);
    }
  }

  fs::path template_ = scratchHome();
  Tree before_, after_;
  std::pair<std::string, std::string> beforeRows_, afterRows_;
};

TEST_P(Killed, AtEveryChangeLeavesAWholeStateThatASecondRunFinishes) {
  const Case& c = GetParam();
  // A write past the size limit then fails (EFBIG) instead of ending the run.
  struct SigXfsz {
    void (*old)(int) = signal(SIGXFSZ, SIG_IGN);
    ~SigXfsz() { signal(SIGXFSZ, old); }
  } ignoreXfsz;
  c.prepare(template_);
  before_ = files(template_);
  if (before_.count(kDb)) beforeRows_ = rows(template_);

  fs::path home = freshHome();
  Outcome whole = run(home, 0);
  ASSERT_EQ(whole.signal, 0);
  ASSERT_EQ(whole.code, c.code) << whole.out;
  after_ = files(home);
  if (before_.count(kDb)) afterRows_ = rows(home);
  dropHome(home);

  // Stops N = 1, 2, … are independent runs, shared out among a few workers,
  // up to the first N that the run no longer reaches.
  std::atomic<long> next{1}, end{LONG_MAX};
  std::atomic<int> points{0};
  auto stopAt = [&](long n) {
    for (long e = end.load(); n < e && !end.compare_exchange_weak(e, n);) {
    }
  };
  auto work = [&] {
    for (long n; (n = next++) < std::min(end.load(), 2000L);) {
      SCOPED_TRACE("stopped before change " + std::to_string(n));
      fs::path home = freshHome();
      Outcome r = run(home, n);
      if (r.signal == 0) {
        EXPECT_EQ(r.code, whole.code) << r.out;
        stopAt(n);
      } else {
        EXPECT_EQ(r.signal, SIGKILL) << r.out << r.err;
        points++;
        expectSafe(home, false);
        Outcome again = run(home, 0);
        EXPECT_EQ(again.code, c.code) << again.out;
        expectSafe(home, true);
        EXPECT_TRUE(fs::is_empty(scratchOf(home))) << "a private copy stayed";
      }
      dropHome(home);
      if (HasFailure()) stopAt(n);  // one stop's faults are enough to read
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; i++) workers.emplace_back(work);
  for (auto& w : workers) w.join();
  // Every stop before the end was reached (unless a fault cut the run short).
  EXPECT_TRUE(HasFailure() || points == end - 1) << points << " of " << end - 1;
  EXPECT_GE(points, c.atLeast);
  RecordProperty("kill_points", points.load());
  std::printf("%s: %d kill points\n", c.name, points.load());
}

INSTANTIATE_TEST_SUITE_P(Operations, Killed, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A restore killed before each of its changes: of the repair's backup, and
// of the backup that restore made. Every file is then in exactly one place
// (its place, the backup, or a restore's new backup), byte for byte, and no
// log lies beside a database it does not belong to; a second run of the same
// restore leaves the home as an uninterrupted one does, the backup gone.
TEST(KilledRestore, LeavesEveryItemOnceAndASecondRunFinishes) {
  std::map<std::string, std::string> env = kFixedClock;
  env.insert({{"LANG", "C"}, {"TOLVI_WORD_PROC", fakeWordName("kr")}});
  auto run = [&](const fs::path& home, std::vector<std::string> args, long stopAt) {
    std::map<std::string, std::string> e = env;
    e["HOME"] = home.string();
    if (stopAt > 0) e["TOLVI_STOP_AT"] = std::to_string(stopAt);
    args.insert(args.end(), {"--lang", "uz_latn"});
    return runInstaller(args, e);
  };
  auto copy = [](const fs::path& from) {
    fs::path home = scratchHome();
    fs::copy(from, home, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    giveAway(home);
    return home;
  };
  // The files that count: not a restore's list of the places it filled, not
  // the index sqlite rewrites, not a fresh name a stopped write left.
  auto items = [](const Tree& t) {
    std::multiset<std::string> out;
    for (const auto& [rel, bytes] : t)
      if (!rel.ends_with("/restored.txt") && !rel.ends_with("Cache.db-shm") && !scratchName(rel)) out.insert(bytes);
    return out;
  };
  auto home = [](const Tree& t) {
    Tree out;
    for (const auto& [rel, bytes] : t)
      if (!inTrash(rel) && !rel.ends_with("Cache.db-shm")) out[rel] = bytes;
    return out;
  };
  const std::string wal = kDb + "-wal";

  // Each stage starts from the home the stage before left whole.
  fs::path start = scratchHome();
  traces(start);
  giveAway(start);
  Outcome r = run(start, {"--clean"}, 0);
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string stamp = kTakenBackup.substr(0, kTakenBackup.size() - 1);
  for (const std::string& backupRel : {stamp, stamp + "-2"}) {
    SCOPED_TRACE("restoring ~/" + backupRel);
    ASSERT_TRUE(fs::is_directory(start / backupRel));
    const Tree before = files(start);
    fs::path whole = copy(start);
    r = run(whole, {"--restore", (whole / backupRel).string()}, 0);
    ASSERT_EQ(r.code, 0) << r.out;
    const Tree after = files(whole);
    ASSERT_NE(home(after), home(before));
    ASSERT_EQ(items(after), items(before));
    ASSERT_TRUE(after.count(wal) || before.count(wal)) << "one of the two has the copy's log";

    int points = 0;
    for (long n = 1; n < 500; n++) {
      SCOPED_TRACE("stopped before change " + std::to_string(n));
      fs::path h = copy(start);
      Outcome k = run(h, {"--restore", (h / backupRel).string()}, n);
      if (k.signal == 0) {
        EXPECT_EQ(k.code, 0) << k.out;
        fs::remove_all(h);
        break;
      }
      points++;
      Tree now = files(h);
      EXPECT_EQ(items(now), items(before)) << "an item lost or doubled";
      for (const auto& [rel, bytes] : home(now))
        EXPECT_TRUE((before.count(rel) && before.at(rel) == bytes) || (after.count(rel) && after.at(rel) == bytes))
            << "neither the file before nor the one after: " << rel;
      // sqlite never meets a log beside a database it does not belong to.
      if (now.count(kDb) && now.count(wal)) {
        const Tree& with = after.count(wal) ? after : before;
        EXPECT_EQ(now.at(wal) == with.at(wal), now.at(kDb) == with.at(kDb)) << "a log beside another database";
      }
      if (fs::exists(h / backupRel)) {
        Outcome again = run(h, {"--restore", (h / backupRel).string()}, 0);
        EXPECT_EQ(again.code, 0) << again.out;
      }
      now = files(h);
      EXPECT_EQ(home(now), home(after));
      EXPECT_EQ(items(now), items(before));
      EXPECT_FALSE(fs::exists(h / backupRel));
      for (const auto& [rel, bytes] : now) EXPECT_FALSE(scratchName(rel)) << "left behind: " << rel;
      fs::remove_all(h);
      if (::testing::Test::HasFailure()) break;  // one stop's faults are enough to read
    }
    EXPECT_GE(points, 15);
    std::printf("Restore of ~/%s: %d kill points\n", backupRel.c_str(), points);
    fs::remove_all(start);
    start = whole;
    if (::testing::Test::HasFailure()) break;
  }
  fs::remove_all(start);
}

}  // namespace
}  // namespace tolvi::e2e
