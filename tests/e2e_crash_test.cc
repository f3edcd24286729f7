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
#include <functional>
#include <mutex>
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
// then of the folder that restore made (its undo). From each stop three ways
// go on: a plain --restore finishes the stopped run; the undo the README
// gives (restoring the folder the stopped run made) gives the home back as
// it was, and a restore of the first backup after it gives back the rest;
// and Word writing its cache before the undo keeps what it wrote. Every item
// is in one place throughout, and every Cache.db lies whole with its
// companions and reads as sound.
class KilledRestore : public ::testing::Test {
 protected:
  ~KilledRestore() override {
    for (const auto& h : homes_) fs::remove_all(h);
  }
  Outcome run(const fs::path& home, std::vector<std::string> args, long stopAt = 0) {
    std::map<std::string, std::string> env = kFixedClock;
    env.insert({{"LANG", "C"}, {"TOLVI_WORD_PROC", fakeWordName("kr")}, {"HOME", home.string()}});
    if (stopAt > 0) env["TOLVI_STOP_AT"] = std::to_string(stopAt);
    args.insert(args.end(), {"--lang", "uz_latn"});
    return runInstaller(args, env);
  }
  fs::path copy(const fs::path& from) {
    fs::path home = scratchHome();
    fs::copy(from, home, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    giveAway(home);
    std::lock_guard<std::mutex> lock(mu_);
    homes_.push_back(home);
    return home;
  }
  static std::set<std::string> backups(const fs::path& home) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(home / ".Trash"))
      if (e.path().filename().string().starts_with("Tolvimar-backup-")) out.insert(".Trash/" + e.path().filename().string());
    return out;
  }
  // Our own files: the restore's records, sqlite's index, our folder's lock
  // and notes, and fresh names a stopped write left.
  static bool ours(const std::string& rel) {
    return rel.ends_with("/restored.txt") || rel.ends_with("Cache.db-shm") || rel.starts_with(kExtBase) ||
           scratchName(rel);
  }
  // The paths where two trees differ, for a message that can be read.
  static std::vector<std::string> differ(const Tree& a, const Tree& b) {
    std::vector<std::string> out;
    for (const auto& [rel, bytes] : a)
      if (!b.count(rel) || b.at(rel) != bytes) out.push_back(rel);
    for (const auto& [rel, bytes] : b)
      if (!a.count(rel)) out.push_back(rel);
    return out;
  }
  // The items of one tree that the other lacks, or has fewer of, by a path
  // of theirs: "+path" more in now, "-path" more in was.
  static std::vector<std::string> itemDiff(const Tree& now, const Tree& was) {
    std::map<std::string, std::pair<int, std::string>> count;  // bytes → (now - was, a path)
    for (const auto& [rel, bytes] : now)
      if (!ours(rel)) count[bytes] = {count[bytes].first + 1, "+" + rel};
    for (const auto& [rel, bytes] : was)
      if (!ours(rel)) count[bytes] = {count[bytes].first - 1, "-" + rel};
    std::vector<std::string> out;
    for (const auto& [bytes, c] : count)
      if (c.first != 0) out.push_back(c.second);
    return out;
  }
  // The home as the user sees it: outside the Trash.
  static Tree placed(const Tree& t) {
    Tree out;
    for (const auto& [rel, bytes] : t)
      if (!inTrash(rel) && !ours(rel)) out[rel] = bytes;
    return out;
  }
  // The folders that hold a part of the URL cache's group.
  static std::set<fs::path> cacheFolders(const fs::path& home) {
    std::set<fs::path> folders;
    for (const auto& e : fs::recursive_directory_iterator(home))
      if (e.path().filename().string().starts_with("Cache.db")) folders.insert(e.path().parent_path());
    return folders;
  }
  // Every folder with a part of the URL cache's group holds its database,
  // and each database reads as sound; returns their paths.
  std::vector<fs::path> wholeCaches(const fs::path& home) {
    std::vector<fs::path> dbs;
    for (const auto& f : cacheFolders(home)) {
      EXPECT_TRUE(fs::exists(f / "Cache.db")) << "a companion without its database: " << f;
      if (!fs::exists(f / "Cache.db")) continue;
      EXPECT_EQ(sqlite((f / "Cache.db").string(), "PRAGMA integrity_check"), "ok\n") << f;
      dbs.push_back(f / "Cache.db");
    }
    return dbs;
  }
  // The number of databases that answer stmt with want.
  int answering(const fs::path& home, const std::string& stmt, const std::string& want) {
    int n = 0;
    for (const auto& db : wholeCaches(home)) n += sqlite(db.string(), stmt) == want;
    return n;
  }

  // Stops the restore of backupRel at every change, in homes that fresh
  // makes (each with files of its own: what a record names is known by its
  // identity, which no copy keeps), and goes on from each stop three ways.
  void everyStop(const std::function<fs::path()>& fresh, const std::string& backupRel) {
    const std::string siteRows = "2\n", countSite = "SELECT count(*) FROM cfurl_cache_response WHERE " + kSite;
    fs::path start = fresh();
    const Tree before = files(start);
    const std::set<std::string> had = backups(start);
    Outcome r = run(start, {"--restore", (start / backupRel).string()});
    ASSERT_EQ(r.code, 0) << r.out;
    const Tree after = files(start);
    ASSERT_NE(placed(after), placed(before));
    ASSERT_EQ(itemDiff(after, before), std::vector<std::string>{});
    drop(start);

    // A home stopped before change n, and the folder the stopped run made.
    auto stoppedAt = [&](long n, std::string* own) {
      fs::path h = fresh();
      Outcome k = run(h, {"--restore", (h / backupRel).string()}, n);
      own->clear();
      for (const auto& b : backups(h))
        if (!had.count(b)) *own = b;
      return std::pair(h, k);
    };
    // Stops N = 1, 2, … are independent runs, shared out among a few workers,
    // up to the first N that the run no longer reaches.
    std::atomic<long> next{1}, end{500};
    std::atomic<int> points{0};
    auto endAt = [&](long n) {
      for (long e = end.load(); n < e && !end.compare_exchange_weak(e, n);) {
      }
    };
    auto oneStop = [&](long n) {
      SCOPED_TRACE("stopped before change " + std::to_string(n));
      std::string own;
      auto [on, k] = stoppedAt(n, &own);
      if (k.signal == 0) {
        EXPECT_EQ(k.code, 0) << k.out;
        drop(on);
        endAt(n);
        return;
      }
      points++;
      Outcome r;
      EXPECT_EQ(itemDiff(files(on), before), std::vector<std::string>{}) << "an item lost or doubled";

      // On: a plain restore finishes what the stopped one began.
      bool recorded = !own.empty() && fs::exists(on / own / "restored.txt");
      r = run(on, {"--restore"});
      EXPECT_EQ(r.code, 0) << r.out;
      if (recorded) {
        EXPECT_NE(r.out.find("Toʻxtab qolgan tiklash oxiriga yetkaziladi: ~/" + backupRel + "\n"), std::string::npos)
            << r.out;
      }
      Tree now = files(on);
      EXPECT_EQ(differ(placed(now), placed(after)), std::vector<std::string>{}) << r.out;
      EXPECT_EQ(itemDiff(now, before), std::vector<std::string>{});
      EXPECT_FALSE(fs::exists(on / backupRel));
      for (const auto& [rel, bytes] : now) EXPECT_FALSE(scratchName(rel)) << "left behind: " << rel;
      EXPECT_GE(answering(on, countSite, siteRows), 1);
      drop(on);

      // Back: the undo gives the home back as it was; the first backup then
      // gives back all it still holds.
      fs::path back = stoppedAt(n, &own).first;
      if (!own.empty()) {
        r = run(back, {"--restore", (back / own).string()});
        EXPECT_EQ(r.code, 0) << r.out;
      }
      now = files(back);
      EXPECT_EQ(differ(placed(now), placed(before)), std::vector<std::string>{}) << r.out;
      EXPECT_EQ(itemDiff(now, before), std::vector<std::string>{});
      if (fs::exists(back / backupRel)) {
        r = run(back, {"--restore", (back / backupRel).string()});
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(itemDiff(files(back), before), std::vector<std::string>{}) << r.out;
      }
      EXPECT_GE(answering(back, countSite, siteRows), 1);
      drop(back);

      // Word writes to its cache after the stop: the undo keeps its rows with
      // the database they belong to. (Not while the stop left the group in
      // two folders: Word would start a new log beside the database whose
      // own waits in the backup, which only the next run of ours joins.)
      fs::path word = stoppedAt(n, &own).first;
      bool split = false;
      for (const auto& f : cacheFolders(word)) split = split || !fs::exists(f / "Cache.db");
      if (fs::exists(word / kDb) && !own.empty() && !split) {
        e2e::sqlite3({"-cmd", ".dbconfig no_ckpt_on_close on", (word / kDb).string(),
                      "CREATE TABLE IF NOT EXISTS word_new(x TEXT); INSERT INTO word_new VALUES('newest');"});
        ASSERT_EQ(sqlite((word / kDb).string(), "SELECT group_concat(x) FROM word_new"), "newest\n");
        giveAway(word);
        r = run(word, {"--restore", (word / own).string()});
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(answering(word, "SELECT group_concat(x) FROM word_new", "newest\n"), 1)
            << "Word's newest rows went missing\n" << r.out;
      }
      drop(word);
      if (HasFailure()) endAt(n);  // one stop's faults are enough to read
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; i++)
      workers.emplace_back([&] {
        for (long n; (n = next++) < end.load();) oneStop(n);
      });
    for (auto& w : workers) w.join();
    EXPECT_TRUE(HasFailure() || points == end - 1) << points << " of " << end - 1;
    EXPECT_GE(points, 15);
    std::printf("Restore of ~/%s: %d kill points\n", backupRel.c_str(), points.load());
  }
  void drop(const fs::path& h) {
    fs::remove_all(h);
    std::lock_guard<std::mutex> lock(mu_);
    std::erase(homes_, h);
  }

  std::mutex mu_;
  std::vector<fs::path> homes_;
};

TEST_F(KilledRestore, FinishedOrUndoneFromEveryStopWithTheCacheWhole) {
  // A repaired home; its backup has no record, so a copy of it is as good.
  fs::path repaired = scratchHome();
  homes_.push_back(repaired);
  traces(repaired);
  giveAway(repaired);
  Outcome r = run(repaired, {"--clean"});
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string stamp = kTakenBackup.substr(0, kTakenBackup.size() - 1);
  ASSERT_NO_FATAL_FAILURE(everyStop([&] { return copy(repaired); }, stamp));
  if (HasFailure()) return;
  // The undo of a whole restore, stopped likewise: each home restored
  // itself, so that its record names its own files.
  everyStop(
      [&] {
        fs::path h = copy(repaired);
        Outcome whole = run(h, {"--restore", (h / stamp).string()});
        EXPECT_EQ(whole.code, 0) << whole.out;
        return h;
      },
      stamp + "-2");
}

}  // namespace
}  // namespace tolvi::e2e
