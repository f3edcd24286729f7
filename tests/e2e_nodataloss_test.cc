// Nothing of the user's is lost: every file of a rich home is recorded before
// install, repair and uninstall, and afterwards each one is found in place, in
// the Trash or the repair's backup, or is one the installer itself wrote.
#include <gtest/gtest.h>

#include <algorithm>

#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "base/test_env.h"
#include "components/zip_reader.h"
#include "e2e_util.h"
#include "payload_offline/tree.h"

namespace tolvi::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kWef = kWord + "Library/Application Support/Microsoft/Office/16.0/Wef/";
const std::string kNetCache = kWord + "Library/Caches/WebKit/NetworkCache/Version 16/";
const std::string kCaches = kWord + "Library/Caches/com.microsoft.Word/";
const std::string kDb = kCaches + "Cache.db";
const std::string kExtBase = "Library/Application Support/TolviUz/";

// What a file is, for matching it wherever it went: a regular file's bytes, a
// link's target. Bytes are kept whole, which is stricter than any digest.
std::string linkKey(const std::string& target) { return std::string("\0link\0", 6) + target; }

// Every regular file and symbolic link below home, by relative path.
std::map<std::string, std::string> record(const fs::path& home) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(home)) {
    std::string rel = e.path().lexically_relative(home);  // links stay unresolved
    if (e.is_symlink())
      out[rel] = linkKey(fs::read_symlink(e.path()));
    else if (e.is_regular_file())
      out[rel] = testing::slurp(e.path());
  }
  return out;
}

std::string sqlite(const std::vector<std::string>& args) { return e2e::sqlite3(args); }

// The URL cache as Word keeps it: write-ahead log in use and not yet folded
// into the database, rows of the site (bodies on disk and inline) and of other
// hosts, one of which names the site only inside its address.
void plantCacheDb(const fs::path& home) {
  fs::path db = home / kDb;
  fs::create_directories(db.parent_path() / "fsCachedData");
  struct Row {
    int id;
    std::string url, body;  // body: a file name in fsCachedData, or empty for inline data
  };
  const std::vector<Row> rows = {
      {1, "https://tolvimar.uz/taskpane.html", "0B6C3E2A-1F4D-4C1B-9A57-5D1E8F0A1C01"},
      {2, "http://tolvimar.uz/api/hadith?id=7", "0B6C3E2A-1F4D-4C1B-9A57-5D1E8F0A1C02"},
      {3, "https://tolvimar.uz/app.js", ""},
      {4, "https://example.com/index.html", "7D0E5F11-22B3-4E6A-8C0D-9A1B2C3D4E05"},
      {5, "https://cdn.example.org/?ref=https://tolvimar.uz/",
       "7D0E5F11-22B3-4E6A-8C0D-9A1B2C3D4E06"},
      {6, "https://tolvimar.uz.example.net/x", ""},
  };
  std::string sql =
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE cfurl_cache_schema_version(schema_version INTEGER);"
      "CREATE TABLE cfurl_cache_response(entry_ID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
      "version INTEGER, hash_value INTEGER, storage_policy INTEGER, request_key TEXT UNIQUE, "
      "time_stamp NOT NULL DEFAULT CURRENT_TIMESTAMP, partition TEXT);"
      "CREATE TABLE cfurl_cache_blob_data(entry_ID INTEGER PRIMARY KEY, response_object BLOB, "
      "request_object BLOB, proto_props BLOB, user_info BLOB);"
      "CREATE TABLE cfurl_cache_receiver_data(entry_ID INTEGER PRIMARY KEY, isDataOnFS INTEGER, "
      "receiver_data BLOB);"
      "CREATE INDEX request_key_index ON cfurl_cache_response(request_key);"
      "CREATE INDEX time_stamp_index ON cfurl_cache_response(time_stamp);"
      "CREATE INDEX proto_props_index ON cfurl_cache_blob_data(entry_ID);"
      "CREATE INDEX receiver_data_index ON cfurl_cache_receiver_data(entry_ID);"
      "INSERT INTO cfurl_cache_schema_version VALUES (202);";
  for (const auto& r : rows) {
    std::string id = std::to_string(r.id);
    sql +=
        "INSERT INTO cfurl_cache_response(entry_ID, version, hash_value, storage_policy, "
        "request_key, partition) VALUES (" +
        id + ", 0, " + id + "77, 0, '" + r.url + "', NULL);";
    sql +=
        "INSERT INTO cfurl_cache_blob_data VALUES (" + id + ", X'62706C697374', NULL, NULL, NULL);";
    if (r.body.empty()) {
      sql += "INSERT INTO cfurl_cache_receiver_data VALUES (" + id + ", 0, CAST('inline " + id +
             "' AS BLOB));";
    } else {
      sql += "INSERT INTO cfurl_cache_receiver_data VALUES (" + id + ", 1, CAST('" + r.body +
             "' AS BLOB));";
      testing::put(db.parent_path() / "fsCachedData" / r.body, "response body of " + r.url);
    }
  }
  testing::put(db.parent_path() / "fsCachedData/ORPHAN-NOT-IN-ANY-ROW", "kept body");
  // Without the checkpoint on close the rows stay in Cache.db-wal, as while Word runs.
  sqlite({"-cmd", ".dbconfig no_ckpt_on_close on", db.string(), sql});
}

// Traces in all six places the repair searches, things beside them that are
// not the add-in's, and the user's own files with awkward names.
// Returns what the runs are meant to take out of view: the add-in's traces,
// the database and the site's bodies, and the older extension.
std::vector<std::string> plantHome(const fs::path& home) {
  auto put = [&](const std::string& rel, const std::string& data) {
    testing::put(home / rel, data);
  };
  const std::string origin = std::string("\x01", 1) + "tolvimar.uz" + std::string("\0", 1);
  std::string idUtf16;
  for (char c : kId) idUtf16 += std::string{c, '\0'};

  // 1: the sideload folder.
  put(kWord + "Documents/wef/TolviUz.xml",
      "<OfficeApp><Id>" + kId + "</Id><Version>1.0.0.0</Version>");
  put(kWord + "Documents/wef/Boshqa qoʻshimcha.xml",
      "<OfficeApp><Id>0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0</Id><SourceLocation "
      "DefaultValue=\"https://other-addin.example/pane.html\"/></OfficeApp>");
  put(kWord + "Documents/wef/notes.txt", "pane at HTTPS://TOLVIMAR.UZ/taskpane.html");
  // 2: Office's web-extension data.
  put(kWef + "{" + kId + "}/manifest.xml", "cached manifest");
  put(kWef + "{" + kId + "}/icons/icon-32.png", std::string("\x89PNG\r\n\x1a\n", 8) + "icon");
  put(kWef + "registry.dat", "head" + idUtf16 + "tail");
  put(kWef + "AggregatedCache/catalog.json", "{\"id\":\"" + kId + "\"}");
  put(kWef + "other-addins.json", "{\"id\":\"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\"}");
  // 3: Word's WebKit data.
  put(kWord + "Library/WebKit/WebsiteData/Default/AbC1/DeF2/origin", "\x02" + origin + "\x03");
  put(kWord + "Library/WebKit/WebsiteData/Default/AbC1/DeF2/LocalStorage/localstorage.sqlite3",
      "site local storage");
  put(kWord + "Library/WebKit/WebsiteData/Default/Zz9/Yy8/origin",
      std::string("\x01", 1) + "other-addin.example" + std::string("\0", 1));
  put(kWord + "Library/WebKit/WebsiteData/Default/Zz9/Yy8/LocalStorage/localstorage.sqlite3",
      "other add-in storage");
  // 4: Word's WebKit caches.
  put(kNetCache + "Records/9F8E/Resource/3C2B1A0F", "GET https://tolvimar.uz/taskpane.html 200");
  put(kNetCache + "Records/9F8E/Resource/4D3C2B1A",
      "GET https://other-addin.example/pane.html 200");
  put(kNetCache + "Blobs/5E4D3C2B", "shared blob");
  // 5 and 6: Office's web-view host, one trace a link into the user's documents.
  put(kHost + "WebKit/https_tolvimar.uz_0/IndexedDB/v1/db.sqlite3", "site indexed db");
  put(kHost + "WebKit/https_other-addin.example_0/IndexedDB/v1/db.sqlite3", "other indexed db");
  put(kHost + "Caches/WebKit/X-" + kId + "/inner", "host cache");
  put(kHost + "Caches/WebKit/CacheStorage/salt", "salt");
  fs::create_symlink("../../../../../../../Documents/Hisobot 2024.docx",
                     home / kHost / ("Caches/WebKit/link-" + kId));

  plantCacheDb(home);

  // The user's own files, and one older unpacked extension.
  put("Documents/Hisobot 2024.docx", "PK\x03\x04 report");
  put("Documents/Oʻzbekcha matn — Ўзбекча ғ қ ҳ.txt", "Assalomu alaykum, oʻrtoq!");
  put("Documents/boʻsh.txt", "");
  put("Documents/a/b/c/d/e/f/g/h/chuqur eslatma.md", "# deep\n");
  fs::create_symlink("Hisobot 2024.docx", home / "Documents/hisobotga havola");
  fs::create_symlink("/nowhere/at/all", home / "Documents/uzilgan havola");
  put(kWord + "Documents/Mening hujjatim.docx", "PK\x03\x04 word container document");
  put("Library/Fonts/Amiri-Regular.ttf", "another font");
  put("Library/Fonts/ScheherazadeNew-Regular.ttf", "the user's own older copy of the font");
  put(kExtBase + "mening eslatmam.txt", "a note beside the extensions");
  put(".Trash/eski xat.txt", "already in the Trash");
  put(kExtBase + "browser-extension/manifest.json",
      "{\"manifest_version\":3,\"name\":\"Zarqolam\",\"version\":\"0.9.0\"}");
  put(kExtBase + "browser-extension/background.js", "// older background\n");
  put(kExtBase + "browser-extension/icons/icon-16.png", "older icon");

  return {kWord + "Documents/wef/TolviUz.xml",
          kWord + "Documents/wef/notes.txt",
          kWef + "{" + kId + "}",
          kWef + "registry.dat",
          kWord + "Library/WebKit/WebsiteData/Default/AbC1/DeF2",
          kNetCache + "Records/9F8E/Resource/3C2B1A0F",
          kHost + "WebKit/https_tolvimar.uz_0",
          kHost + "Caches/WebKit/X-" + kId,
          kHost + "Caches/WebKit/link-" + kId,
          kDb,
          kDb + "-wal",
          kDb + "-shm",
          kCaches + "fsCachedData/0B6C3E2A-1F4D-4C1B-9A57-5D1E8F0A1C01",
          kCaches + "fsCachedData/0B6C3E2A-1F4D-4C1B-9A57-5D1E8F0A1C02",
          kExtBase + "browser-extension"};
}

bool under(const std::string& rel, const std::vector<std::string>& places) {
  for (const auto& p : places)
    if (rel == p || rel.starts_with(p + "/")) return true;
  return false;
}

// The files the installer itself writes, by where they may end up: their
// place in the home, their Trash name, or the repair's backup of them.
class Installed {
 public:
  Installed() {
    auto p = payload();
    manifest_ = std::string(*p->read("manifest.xml"));
    for (auto name : p->names())
      if (name.starts_with("fonts/") && name.ends_with(".ttf"))
        fonts_[std::string(name.substr(6))] = std::string(*p->read(name));
    std::string_view zip = *p->read("install/zarqolam-firefox.zip");
    auto archive = ZipArchive::open(zip, 10000);
    if (!archive) return;
    while (auto entry = archive->next()) {
      if (!*entry) break;
      if ((*entry)->dir) continue;
      auto data = archive->read(size_t{32} << 20);
      if (data) firefox_[fs::path((*entry)->name).lexically_normal()] = *data;
    }
  }

  // Why the file at rel with these contents is the installer's own, or empty.
  std::string why(const std::string& rel, const std::string& data) const {
    static const std::regex addin(
        "(" + kWord +
        "Documents/wef/TolviUz\\.xml|\\.Trash/TolviUz\\.xml\\.[0-9]+(-[0-9]+)?|"
        "\\.Trash/Tolvimar-backup-[0-9]{8}-[0-9]{6}(-[0-9]+)?/" +
        kWord + "Documents/wef/TolviUz\\.xml(-[0-9]+)?)");
    static const std::regex ext(
        "(" + kExtBase +
        "browser-extension-firefox|"
        "\\.Trash/TolviUz-browser-extension-firefox\\.[0-9]+(-[0-9]+)?)/(.+)");
    std::smatch m;
    if (std::regex_match(rel, addin) && data == manifest_) return "the add-in file";
    if (rel == kExtBase + "run.lock" && data.empty()) return "the lock of a repair's run";
    if (rel.starts_with("Library/Fonts/")) {
      auto f = fonts_.find(rel.substr(14));
      if (f != fonts_.end() && f->second == data) return "a font";
    }
    if (std::regex_match(rel, m, ext)) {
      auto f = firefox_.find(m[3].str());
      if (f != firefox_.end() && f->second == data) return "an extension file";
    }
    return "";
  }
  size_t extFiles() const { return firefox_.size(); }
  size_t fonts() const { return fonts_.size(); }

 private:
  std::string manifest_;
  std::map<std::string, std::string> fonts_, firefox_;
};

// A site's cached network response, the only kind of file allowed to vanish.
bool siteResponse(const std::string& rel, const std::string& data) {
  return rel.starts_with(kNetCache + "Records/") &&
         data.find("://tolvimar.uz/") != std::string::npos;
}

std::string rows(const std::string& db, const std::string& where) {
  return sqlite({"-readonly", db,
                 "SELECT group_concat(request_key, ' ') FROM (SELECT request_key "
                 "FROM cfurl_cache_response WHERE " +
                     where + " ORDER BY entry_ID)"});
}

// The fake home goes away with the test, unless the test failed: then it stays for a look.
struct HomeFolder {
  fs::path path = fakeHome();
  ~HomeFolder() {
    std::error_code ec;
    if (::testing::Test::HasFailure())
      std::cerr << "the home is kept for a look: " << path << "\n";
    else
      fs::remove_all(path, ec);
  }
};

TEST(NoDataLoss, InstallRepairUninstallAccountForEveryFile) {
  HomeFolder folder;
  const fs::path& home = folder.path;
  const auto leaving = plantHome(home);
  giveAway(home);
  const auto before = record(home);
  ASSERT_GT(before.count(kDb + "-wal"), 0u) << "the cache's rows should sit in its log";
  const Installed installed;
  ASSERT_GT(installed.extFiles(), 0u);
  ASSERT_EQ(installed.fonts(), 2u);

  // One clock for every run: the install's repair and the second repair get
  // one stamp, and each must keep a backup folder of its own.
  const std::map<std::string, std::string> env = {{"HOME", home.string()},
                                                  {"LANG", "C"},
                                                  {"TOLVI_WORD_PROC", fakeWordName("nd")},
                                                  {"TOLVI_NOW", "1767323045"},
                                                  {"TZ", "UTC"}};
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--install", "--components", "word,font,firefox"},
        {"--clean"},
        {"--uninstall"}}) {
    std::string cmd = args.front();
    args.insert(args.end(), {"--lang", "uz_latn"});
    Outcome r = runInstaller(args, env);
    ASSERT_EQ(r.code, 0) << cmd << "\n" << r.out << r.err;
  }
  const auto after = record(home);
  std::vector<std::string> backups;
  for (const auto& e : fs::directory_iterator(home / ".Trash"))
    if (e.path().filename().string().starts_with("Tolvimar-backup-")) backups.push_back(e.path().filename());
  std::sort(backups.begin(), backups.end());
  EXPECT_EQ(backups, (std::vector<std::string>{"Tolvimar-backup-20260102-030405",
                                               "Tolvimar-backup-20260102-030405-2"}));

  // Everything there now, not yet explained, by contents.
  std::multimap<std::string, std::string> unexplained;  // contents -> path
  for (const auto& [rel, data] : after) {
    auto was = before.find(rel);
    if (was == before.end() || was->second != data) unexplained.emplace(data, rel);
  }
  // Each file of before is in place, or moved somewhere into the Trash unchanged.
  for (const auto& [rel, data] : before) {
    auto now = after.find(rel);
    if (now != after.end() && now->second == data) continue;
    bool found = false;
    for (auto [it, end] = unexplained.equal_range(data); it != end; ++it)
      if (it->second.starts_with(".Trash/")) {
        unexplained.erase(it);
        found = true;
        break;
      }
    // The log's index holds nothing of its own: SQLite rebuilds it from the log,
    // and the purge's first reader rewrites it before the backup copy is taken.
    if (!found && !siteResponse(rel, data) && rel != kDb + "-shm") {
      ADD_FAILURE() << "lost: ~/" << rel << (now == after.end() ? " (gone)" : " (changed)")
                    << ", no copy of it in the Trash";
    } else if (!under(rel, leaving)) {
      ADD_FAILURE() << "taken though not the add-in's: ~/" << rel;
    }
  }
  // And they did leave (the database stays, purged; its rows are checked below).
  for (const auto& [rel, data] : after)
    if (!rel.starts_with(kDb) && under(rel, leaving)) ADD_FAILURE() << "still in place: ~/" << rel;
  // What is left is the installer's own, or the cache database it purged
  // (checked by its rows below) with the backup copy's log index.
  for (const auto& [data, rel] : unexplained) {
    if (rel == kDb || rel == kDb + "-wal" || rel == kDb + "-shm") continue;
    if (rel.starts_with(".Trash/Tolvimar-backup-") && rel.ends_with("/" + kDb + "-shm")) continue;
    EXPECT_NE(installed.why(rel, data), "") << "new and not the installer's: ~/" << rel;
  }

  // The database: the site's rows gone, the other hosts' kept, and the
  // backup's copy (with its log) as it was before the purge.
  std::string live = (home / kDb).string();
  const std::string site =
      "(request_key LIKE 'https://tolvimar.uz/%' OR request_key LIKE 'http://tolvimar.uz/%')";
  EXPECT_EQ(rows(live, site), "\n");
  EXPECT_EQ(rows(live, "NOT (" + site + ")"),
            "https://example.com/index.html https://cdn.example.org/?ref=https://tolvimar.uz/ "
            "https://tolvimar.uz.example.net/x\n");
  EXPECT_EQ(sqlite({"-readonly", live,
                    "SELECT (SELECT count(*) FROM cfurl_cache_receiver_data) || ' ' || "
                    "(SELECT count(*) FROM cfurl_cache_blob_data)"}),
            "3 3\n");
  std::vector<fs::path> copies;
  for (const auto& [rel, data] : after)
    if (rel.starts_with(".Trash/Tolvimar-backup-") && rel.ends_with("/" + kDb) &&
        data == before.at(kDb))
      copies.push_back(home / rel);
  ASSERT_EQ(copies.size(), 1u) << "the backup should hold one copy of Cache.db from before";
  EXPECT_EQ(testing::slurp(copies[0].string() + "-wal"), before.at(kDb + "-wal"));
  EXPECT_EQ(rows(copies[0], site),
            "https://tolvimar.uz/taskpane.html http://tolvimar.uz/api/hadith?id=7 "
            "https://tolvimar.uz/app.js\n");
  EXPECT_EQ(rows(copies[0], "NOT (" + site + ")"),
            "https://example.com/index.html https://cdn.example.org/?ref=https://tolvimar.uz/ "
            "https://tolvimar.uz.example.net/x\n");
  // The site's response bodies lie beside that copy; the others stay in place.
  for (const char* body :
       {"0B6C3E2A-1F4D-4C1B-9A57-5D1E8F0A1C01", "0B6C3E2A-1F4D-4C1B-9A57-5D1E8F0A1C02"})
    EXPECT_TRUE(fs::exists(copies[0].parent_path() / body)) << body;
  EXPECT_EQ(after.count(kCaches + "fsCachedData/7D0E5F11-22B3-4E6A-8C0D-9A1B2C3D4E05"), 1u);
}

// The home as a restore compares it: every file and link outside the Trash
// but sqlite's shared-memory index, which any reader rewrites.
std::map<std::string, std::string> outsideTrash(const std::map<std::string, std::string>& t) {
  std::map<std::string, std::string> out;
  for (const auto& [rel, data] : t)
    if (!rel.starts_with(".Trash/") && rel != kDb + "-shm") out[rel] = data;
  return out;
}

std::vector<std::string> backupNames(const fs::path& home) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(home / ".Trash"))
    if (e.path().filename().string().starts_with("Tolvimar-backup-")) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(NoDataLoss, RestoreUndoesTheRepairAndARestoreOfThatUndoesTheRestore) {
  HomeFolder folder;
  const fs::path& home = folder.path;
  giveAway(home);
  const std::map<std::string, std::string> env = {{"HOME", home.string()},
                                                  {"LANG", "C"},
                                                  {"TOLVI_WORD_PROC", fakeWordName("nr")},
                                                  {"TOLVI_NOW", "1767323045"},
                                                  {"TZ", "UTC"}};
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"--lang", "uz_latn"});
    return runInstaller(args, env);
  };
  // Installed before the traces are planted, with the fonts left as the
  // installer wrote them: the repair's reinstall then writes the same bytes
  // where they were, and all that differs is in its backup.
  Outcome r = run({"--install", "--components", "word,font"});
  ASSERT_EQ(r.code, 0) << r.out;
  std::map<std::string, std::string> fonts;
  for (const auto& [rel, data] : record(home))
    if (rel.starts_with("Library/Fonts/")) fonts[rel] = data;
  plantHome(home);
  for (const auto& [rel, data] : fonts) testing::put(home / rel, data);
  giveAway(home);
  const auto before = record(home);
  ASSERT_GT(before.count(kDb + "-wal"), 0u);

  r = run({"--clean"});
  ASSERT_EQ(r.code, 0) << r.out;
  const auto repaired = record(home);
  ASSERT_NE(outsideTrash(repaired), outsideTrash(before));
  const auto repairBackups = backupNames(home);
  ASSERT_EQ(repairBackups.size(), 1u);

  // The dry run lists and touches nothing.
  r = run({"--restore", "--dry-run"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("  - ~/" + kWord + "Documents/wef/TolviUz.xml\n"), std::string::npos) << r.out;
  EXPECT_EQ(record(home), repaired);

  r = run({"--restore"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  auto restored = record(home);
  EXPECT_EQ(outsideTrash(restored), outsideTrash(before));
  for (const auto& [rel, data] : outsideTrash(before))
    if (!restored.count(rel) || restored.at(rel) != data) ADD_FAILURE() << "not given back: ~/" << rel;
  // The repair's backup is emptied and gone; a new one holds what the repair
  // installed (the add-in file, the purged database).
  auto nowBackups = backupNames(home);
  ASSERT_EQ(nowBackups.size(), 1u);
  EXPECT_NE(nowBackups[0], repairBackups[0]);
  const fs::path undo = home / ".Trash" / nowBackups[0];
  EXPECT_EQ(testing::slurp(undo / kWord / "Documents/wef/TolviUz.xml"),
            repaired.at(kWord + "Documents/wef/TolviUz.xml"));
  EXPECT_EQ(testing::slurp(undo / kDb), repaired.at(kDb));

  // Restoring that folder gives the repaired state again, the site's rows gone.
  r = run({"--restore", undo.string()});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(outsideTrash(record(home)), outsideTrash(repaired));
  EXPECT_FALSE(fs::exists(undo));
  EXPECT_EQ(rows((home / kDb).string(),
                 "request_key LIKE 'https://tolvimar.uz/%' OR request_key LIKE 'http://tolvimar.uz/%'"),
            "\n");
}

}  // namespace
}  // namespace tolvi::e2e
