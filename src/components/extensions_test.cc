#include "components/extensions.h"

#include <zip.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/test_env.h"
#include "payload_offline/tree.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;
using testing::put;
using testing::slurp;
using testing::TempDir;

const std::string kPkg = "zarqolam-chrome.zip";
const std::string kGood = R"({"manifest_version": 3, "name": "Zarqolam", "version": "1.0"})";
const std::string kGood2 = R"({"manifest_version": 3, "name": "Zarqolam", "version": "2.0"})";

struct Entry {
  std::string name;
  std::string data;
  enum Kind { kFile, kDir, kUnixDir, kSymlink } kind = kFile;
};

// An archive made with libzip's writer; names go in exactly as given.
std::string makeZip(const std::vector<Entry>& entries) {
  TempDir tmp;
  std::string path = tmp / "p.zip";
  int errorp = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &errorp);
  if (!za) ADD_FAILURE() << "zip_open " << errorp;
  for (const auto& e : entries) {
    zip_int64_t i;
    if (e.kind == Entry::kDir) {
      i = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      i = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
      if (i < 0) zip_source_free(src);
    }
    if (i < 0) ADD_FAILURE() << "cannot add " << e.name << ": " << zip_strerror(za);
    mode_t mode = e.kind == Entry::kUnixDir ? S_IFDIR | 0755 : e.kind == Entry::kSymlink ? S_IFLNK | 0777 : 0;
    if (i >= 0 && mode)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(mode) << 16);
  }
  if (zip_close(za) != 0) ADD_FAILURE() << "zip_close: " << zip_strerror(za);
  return slurp(path);
}

uint32_t crc32(std::string_view data) {
  uint32_t c = 0xFFFFFFFF;
  for (unsigned char b : data) {
    c ^= b;
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

void putLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A stored archive written byte by byte. An entry with sameAs >= 0 has no
// data of its own: its directory record points at that earlier entry's.
struct RawEntry {
  std::string name, data;
  int sameAs = -1;
};
std::string rawZip(const std::vector<RawEntry>& entries) {
  std::string out, cd;
  std::vector<uint32_t> offsets;
  for (const auto& e : entries) {
    if (e.sameAs >= 0) {
      offsets.push_back(offsets[static_cast<size_t>(e.sameAs)]);
      continue;
    }
    offsets.push_back(static_cast<uint32_t>(out.size()));
    out += "PK\3\4";
    for (uint32_t v : {20u, 0u, 0u, 0u, 0u}) putLE(out, v, 2);  // version, flags, stored, time, date
    putLE(out, crc32(e.data), 4);
    putLE(out, static_cast<uint32_t>(e.data.size()), 4);
    putLE(out, static_cast<uint32_t>(e.data.size()), 4);
    putLE(out, static_cast<uint32_t>(e.name.size()), 2);
    putLE(out, 0, 2);
    out += e.name + e.data;
  }
  for (size_t i = 0; i < entries.size(); i++) {
    const auto& e = entries[i];
    const auto& data = e.sameAs >= 0 ? entries[static_cast<size_t>(e.sameAs)].data : e.data;
    cd += "PK\1\2";
    for (uint32_t v : {20u, 20u, 0u, 0u, 0u, 0u}) putLE(cd, v, 2);
    putLE(cd, crc32(data), 4);
    putLE(cd, static_cast<uint32_t>(data.size()), 4);
    putLE(cd, static_cast<uint32_t>(data.size()), 4);
    putLE(cd, static_cast<uint32_t>(e.name.size()), 2);
    for (int k = 0; k < 4; k++) putLE(cd, 0, 2);  // extra, comment, disk, internal
    putLE(cd, 0, 4);
    putLE(cd, offsets[i], 4);
    cd += e.name;
  }
  uint32_t cdOff = static_cast<uint32_t>(out.size());
  out += cd + "PK\5\6";
  putLE(out, 0, 2);
  putLE(out, 0, 2);
  putLE(out, static_cast<uint32_t>(entries.size()), 2);
  putLE(out, static_cast<uint32_t>(entries.size()), 2);
  putLE(out, static_cast<uint32_t>(cd.size()), 4);
  putLE(out, cdOff, 4);
  putLE(out, 0, 2);
  return out;
}

// Every file below dir with its bytes, by relative name.
std::map<std::string, std::string> tree(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec))
    if (it->is_regular_file()) files[fs::relative(it->path(), dir).string()] = slurp(it->path());
  return files;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

class ExtTest : public ::testing::Test {
 protected:
  TempDir home_;
  Machine m_ = testing::testMachine(home_.path());
  std::string dir_ = extDir(home_.path(), "ext");

  Result<std::string> install(const std::string& zipBytes, const std::string& kind = "ext") {
    tolvi::Setup s;
    s.machine = m_;
    s.payload = FileTree::fromMap({{"install/zarqolam-chrome.zip", zipBytes},
                                   {"install/zarqolam-firefox.zip", zipBytes}});
    return installExt(s, kind);
  }

  // An unpacked first version that failed installs must leave alone.
  std::map<std::string, std::string> installFirst() {
    auto v = install(makeZip({{"manifest.json", kGood}, {"keep.js", "old"}, {"lib/old.js", "x"}}));
    EXPECT_TRUE(v.ok()) << v.error().text;
    return tree(dir_);
  }

  void expectNoStaging() {
    EXPECT_FALSE(exists(dir_ + ".new"));
    EXPECT_FALSE(exists(dir_ + ".old"));
  }
};

TEST_F(ExtTest, PathsFollowHome) {
  const std::string base = extBase(home_.path());
  EXPECT_EQ(base, home_.path() + "/Library/Application Support/TolviUz");
  EXPECT_EQ(extDir(home_.path(), "ffext"), base + "/browser-extension-firefox");
  EXPECT_EQ(extDir(home_.path(), "opera"), base);
}

TEST_F(ExtTest, NamesLeavingTheFolderRefuseThePackage) {
  const struct {
    std::string name, error;
  } cases[] = {
      {"../x", R"(zarqolam-chrome.zip: "../x")"},
      {"/etc/x", R"(zarqolam-chrome.zip: "/etc/x")"},
      {"a/../../x", R"(zarqolam-chrome.zip: "a/../../x")"},
      {"a\\b", R"(zarqolam-chrome.zip: "a\\b")"},
      {"c:x", R"(zarqolam-chrome.zip: "c:x")"},
      {"..", R"(zarqolam-chrome.zip: "..")"},
  };
  auto before = installFirst();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Good entries first, so that the staging folder holds something to clean up.
    auto r = install(makeZip({{"manifest.json", kGood2}, {"new.js", "new"}, {c.name, "evil"}}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, c.error);
    EXPECT_EQ(r.error().kind, ErrKind::badPackage);
    expectNoStaging();
    EXPECT_EQ(tree(dir_), before);
    EXPECT_FALSE(exists(extBase(home_.path()) + "/x"));
    EXPECT_EQ(tree(extBase(home_.path())).size(), before.size());
  }
}

TEST_F(ExtTest, NamesAreCleanedBeforeWriting) {
  auto r = install(makeZip({{"manifest.json", kGood}, {"a/../b", "b"}, {"./c//d", "d"}}));
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(tree(dir_), (std::map<std::string, std::string>{
                            {"manifest.json", kGood}, {"b", "b"}, {"c/d", "d"}}));
}

TEST_F(ExtTest, ManifestRules) {
  const struct {
    const char* what;
    std::vector<Entry> entries;
    bool ok;
  } cases[] = {
      {"only in a subfolder", {{"sub/manifest.json", kGood}, {"a.js", ""}}, false},
      {"manifest_version 1", {{"manifest.json", R"({"manifest_version": 1, "version": "1"})"}}, false},
      {"no manifest_version", {{"manifest.json", R"({"version": "1"})"}}, false},
      {"empty version", {{"manifest.json", R"({"manifest_version": 3, "version": ""})"}}, false},
      {"version a number", {{"manifest.json", R"({"manifest_version": 3, "version": 2})"}}, false},
      {"not JSON", {{"manifest.json", "{manifest_version: 3"}}, false},
      {"a JSON array", {{"manifest.json", "[3]"}}, false},
      {"none at all", {{"a.js", ""}}, false},
      {"version 2 without a name", {{"manifest.json", R"({"manifest_version": 2, "version": "2.0"})"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(extBase(home_.path()));
    auto before = installFirst();
    auto r = install(makeZip(c.entries));
    expectNoStaging();
    if (c.ok) {
      ASSERT_TRUE(r.ok()) << r.error().text;
      EXPECT_EQ(*r, "2.0");
      EXPECT_EQ(extInstalled(home_.path(), "ext").version, "2.0");
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().text, kPkg + ": manifest.json");
      EXPECT_EQ(r.error().kind, ErrKind::badPackage);
      EXPECT_EQ(tree(dir_), before);
    }
  }
}

TEST_F(ExtTest, CarriedPackagesUnpack) {
  tolvi::Setup s;
  s.machine = m_;
  s.payload = payload();
  for (const auto& k : extKinds) {
    SCOPED_TRACE(k.kind);
    auto r = installExt(s, k.kind);
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_FALSE(r->empty());
    EXPECT_EQ(extInstalled(home_.path(), k.kind).version, *r);
    EXPECT_TRUE(exists(extDir(home_.path(), k.kind) + "/background.js"));
    EXPECT_FALSE(exists(extDir(home_.path(), k.kind) + ".new"));
  }
}

TEST_F(ExtTest, NotAnArchive) {
  auto before = installFirst();
  auto r = install("PK\3\4 but nothing else");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrKind::badPackage) << r.error().text;
  EXPECT_TRUE(r.error().text.starts_with(kPkg + ": ")) << r.error().text;
  EXPECT_GT(r.error().text.size(), kPkg.size() + 2);
  expectNoStaging();
  EXPECT_EQ(tree(dir_), before);
}

TEST_F(ExtTest, FolderEntriesSkippedEverythingElseAPlainFile) {
  mode_t old = umask(077);  // modes must not depend on the user's umask
  auto r = install(makeZip({
      {"assets/", "", Entry::kDir},
      {"assets/logo.png", "png"},
      {"icons", "", Entry::kUnixDir},  // a folder by its attributes only
      {"icons/16.png", "16"},
      {"link", "/etc/passwd", Entry::kSymlink},
      {"manifest.json", kGood},
  }));
  umask(old);
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(tree(dir_), (std::map<std::string, std::string>{{"assets/logo.png", "png"},
                                                            {"icons/16.png", "16"},
                                                            {"link", "/etc/passwd"},
                                                            {"manifest.json", kGood}}));
  EXPECT_FALSE(fs::is_symlink(dir_ + "/link"));
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/assets").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(stat((dir_ + "/assets/logo.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Packages that would fill the disk, eat the memory, outgrow the file system
// or clash with themselves are refused whole: nothing of them stays and the
// unpacked copy from before is kept.
TEST_F(ExtTest, HostilePackagesAreRefusedWhole) {
  const size_t cap = size_t{32} << 20;
  std::string deep;
  for (int i = 0; i < 30000; i++) deep += "a/";
  std::string deep33;
  for (int i = 0; i < 33; i++) deep33 += "d/";
  std::vector<Entry> many{{"manifest.json", kGood2}};
  for (int i = 0; i < 1000; i++) many.push_back({"f" + std::to_string(i), ""});
  const std::string shared(1 << 20, 'z');
  const struct {
    const char* what;
    std::string zip;
    std::string error;  // a prefix of it
    ErrKind kind;
  } cases[] = {
      {"an entry over the cap", makeZip({{"manifest.json", kGood2}, {"big.bin", std::string(cap + 1, 'z')}}),
       kPkg + ": big.bin: more than", ErrKind::tooLarge},
      {"more than the total budget",
       makeZip({{"manifest.json", kGood2}, {"1", std::string(30 << 20, 'z')}, {"2", std::string(30 << 20, 'z')},
                {"3", std::string(30 << 20, 'z')}}),
       kPkg + ": 3: more than", ErrKind::tooLarge},
      {"entries sharing their data",
       rawZip({{"manifest.json", kGood2}, {"a.bin", shared}, {"b.bin", "", 1}, {"c.bin", "", 1}}),
       kPkg + ": entries share data", ErrKind::badPackage},
      {"more entries than allowed", makeZip(many), kPkg + ": 1001 entries, more than 1000", ErrKind::tooLarge},
      {"a name of tens of thousands of parts", makeZip({{"manifest.json", kGood2}, {deep + "x", "x"}}),
       kPkg + ": \"a/a/", ErrKind::tooLarge},
      {"a name too deep", makeZip({{"manifest.json", kGood2}, {deep33 + "x", "x"}}),
       kPkg + ": \"" + deep33 + "x\": name too deep", ErrKind::tooLarge},
      {"a name part too long", makeZip({{"manifest.json", kGood2}, {std::string(201, 'n'), "x"}}),
       kPkg + ": \"nnn", ErrKind::tooLarge},
      {"manifest.json of millions of [", makeZip({{"manifest.json", std::string(3 << 20, '[')}}),
       kPkg + ": manifest.json", ErrKind::tooLarge},
      {"manifest.json just over 1 MiB",
       makeZip({{"manifest.json", R"({"manifest_version": 3, "version": "2.0", "x": ")" +
                                      std::string(1 << 20, ' ') + "\"}"}}),
       kPkg + ": manifest.json", ErrKind::tooLarge},
  };
  auto before = installFirst();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = install(c.zip);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().text.starts_with(c.error)) << r.error().text;
    EXPECT_EQ(r.error().kind, c.kind) << r.error().text;
    expectNoStaging();
    EXPECT_EQ(tree(dir_), before);
  }
  // The hand-made archive itself is sound when nothing is shared.
  auto ok = install(rawZip({{"manifest.json", kGood2}, {"a.bin", shared}, {"b.bin", "b"}}));
  ASSERT_TRUE(ok.ok()) << ok.error().text;
  EXPECT_EQ(tree(dir_).size(), 3u);
}

// A Mac's file system takes names equal up to case or Unicode normalisation
// for one file: a later entry would replace the checked manifest.json.
TEST_F(ExtTest, ClashingNamesRefuseThePackage) {
  const struct {
    const char* what;
    std::vector<Entry> entries;
    bool ok;
  } cases[] = {
      {"case", {{"manifest.json", kGood2}, {"MANIFEST.JSON", R"({"manifest_version": 3, "version": "x"})"}}, false},
      {"case in a folder", {{"manifest.json", kGood2}, {"js/a.js", "1"}, {"JS/A.js", "2"}}, false},
      {"the same name twice", {{"manifest.json", kGood2}, {"./manifest.json", kGood}}, false},
      {"NFC and NFD", {{"manifest.json", kGood2}, {"caf\u00e9.js", "1"}, {"cafe\u0301.js", "2"}}, false},
      {"case of a non-ASCII letter", {{"manifest.json", kGood2}, {"\u00c4/x.js", "1"}, {"\u00e4/x.js", "2"}}, false},
      {"Kelvin sign", {{"manifest.json", kGood2}, {"k.js", "1"}, {"\u212a.js", "2"}}, false},
      {"different names", {{"manifest.json", kGood2}, {"a.js", "1"}, {"b.js", "2"}, {"caf\u00e9/1.js", "3"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(extBase(home_.path()));
    auto before = installFirst();
    auto r = install(makeZip(c.entries));
    expectNoStaging();
    if (c.ok) {
      ASSERT_TRUE(r.ok()) << r.error().text;
      EXPECT_EQ(*r, "2.0");
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind, ErrKind::badPackage) << r.error().text;
      EXPECT_EQ(tree(dir_), before);
    }
  }
}

TEST_F(ExtTest, SecondInstallReplacesTheWholeFolder) {
  installFirst();
  put(dir_ + ".new/junk.js", "left by a killed run");
  put(dir_ + ".old/older.js", "left by a killed run");
  auto r = install(makeZip({{"manifest.json", kGood2}, {"new.js", "new"}}));
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(*r, "2.0");
  EXPECT_EQ(tree(dir_), (std::map<std::string, std::string>{{"manifest.json", kGood2}, {"new.js", "new"}}));
  expectNoStaging();
  // The other kind is a folder of its own; a previous copy that a failed swap
  // left without its kind folder goes with the next install too.
  EXPECT_FALSE(extInstalled(home_.path(), "ffext").installed);
  put(extDir(home_.path(), "ffext") + ".old/manifest.json", kGood2);
  ASSERT_TRUE(install(makeZip({{"manifest.json", kGood}}), "ffext").ok());
  EXPECT_FALSE(exists(extDir(home_.path(), "ffext") + ".old"));
  EXPECT_EQ(extInstalled(home_.path(), "ffext").version, "1.0");
  EXPECT_EQ(extInstalled(home_.path(), "ext").version, "2.0");
}

// m, where the step that moves the staging folder into place fails (the
// exchange, or the rename when there is nothing to exchange with); the rest
// are real.
Machine finalRenameFails(Machine m) {
  m.rename = [real = m.rename](const std::string& from, const std::string& to) -> Status {
    if (from.ends_with(".new")) return Error{"rename " + from + ": injected"};
    return real(from, to);
  };
  m.exchange = [](const std::string& a, const std::string&) {
    return Status(Error{"exchange " + a + ": injected"});
  };
  return m;
}

// m on a file system that cannot exchange two folders.
Machine noExchange(Machine m) {
  m.exchange = [](const std::string& a, const std::string&) {
    return Status(Error{"exchange " + a + ": Invalid argument", ErrKind::unsupported});
  };
  return m;
}

TEST_F(ExtTest, WithoutAnExchangeTwoRenamesReplaceTheFolder) {
  installFirst();
  m_ = noExchange(m_);
  auto r = install(makeZip({{"manifest.json", kGood2}, {"new.js", "new"}}));
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(tree(dir_), (std::map<std::string, std::string>{{"manifest.json", kGood2}, {"new.js", "new"}}));
  expectNoStaging();
}

TEST_F(ExtTest, FailedFinalRenameKeepsTheOldFolder) {
  for (bool hadOne : {true, false}) {
    SCOPED_TRACE(hadOne ? "over an unpacked folder" : "first install");
    fs::remove_all(extBase(home_.path()));
    m_ = testing::testMachine(home_.path());
    auto before = hadOne ? installFirst() : std::map<std::string, std::string>{};
    m_ = finalRenameFails(m_);
    auto r = install(makeZip({{"manifest.json", kGood2}, {"new.js", "new"}}));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text.find("injected"), std::string::npos);
    EXPECT_EQ(exists(dir_), hadOne);
    EXPECT_EQ(tree(dir_), before);
    expectNoStaging();
  }
}

// A link on the way from home to the kind folder, in its place, or at its
// staging or previous-copy name, wherever it leads: the install is refused
// naming it, and the link and what lies behind it stay as they were. The
// removal and the probe do not look behind a link on the way either.
TEST_F(ExtTest, NoLinkIsFollowedOrReplaced) {
  const std::string base = "Library/Application Support/TolviUz";
  const std::string kindDir = base + "/browser-extension";
  const struct {
    const char* what;
    std::string link;    // below home; it leads to the same place below outside
    std::string target;  // unless this names another place there
    bool onTheWay;       // on the way to the kind folder, or the kind folder itself
  } cases[] = {
      {"Library", "Library", "", true},
      {"Application Support", "Library/Application Support", "", true},
      {"the extension base", base, "", true},
      {"the kind folder, to a folder", kindDir, "", true},
      {"the kind folder, to a file", kindDir, "file", true},
      {"the kind folder, dangling", kindDir, "nowhere", true},
      {"the staging folder", kindDir + ".new", "", false},
      {"the previous copy", kindDir + ".old", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir outside;
    for (const std::string& rel : {kindDir + "/manifest.json", kindDir + ".new/x", kindDir + ".old/x"})
      put(outside / rel, kGood);
    put(outside / "file", "theirs");
    const auto theirs = tree(outside.path());
    fs::remove_all(home_ / "Library");
    auto mine = c.onTheWay ? std::map<std::string, std::string>{} : installFirst();
    fs::create_directories(fs::path(home_ / c.link).parent_path());
    fs::create_symlink(outside / (c.target.empty() ? c.link : c.target), home_ / c.link);

    auto r = install(makeZip({{"manifest.json", kGood2}}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrKind::refusedLink) << r.error().text;
    EXPECT_EQ(r.error().link, home_ / c.link);
    if (!c.onTheWay) {
      EXPECT_EQ(tree(dir_), mine);
    }
    if (c.onTheWay) {
      EXPECT_FALSE(extInstalled(home_.path(), "ext").installed);
      ExtRemoval gone = removeExt(m_, "ext");
      EXPECT_FALSE(gone.gone);
      ASSERT_TRUE(gone.err);
      EXPECT_EQ(gone.err->link, home_ / c.link);
      EXPECT_FALSE(exists(home_ / ".Trash"));
    }
    EXPECT_TRUE(fs::is_symlink(home_ / c.link));
    EXPECT_EQ(tree(outside.path()), theirs);
  }
}

TEST_F(ExtTest, InstalledReadsTheManifest) {
  const struct {
    const char* what;
    const char* manifest;  // nullptr: no folder
    std::string version;
    bool installed;
  } cases[] = {
      {"no folder", nullptr, "", false},
      {"not JSON", "{oops", "", true},
      {"no version", R"({"manifest_version": 3})", "", true},
      {"a version", kGood.c_str(), "1.0", true},
      {"a pipe", "fifo", "", false},  // must not hang
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(extBase(home_.path()));
    if (c.manifest && std::string(c.manifest) == "fifo") {
      fs::create_directories(dir_);
      ASSERT_EQ(mkfifo((dir_ + "/manifest.json").c_str(), 0644), 0);
    } else if (c.manifest) {
      put(dir_ + "/manifest.json", c.manifest);
    }
    ExtState st = extInstalled(home_.path(), "ext");
    EXPECT_EQ(st.version, c.version);
    EXPECT_EQ(st.installed, c.installed);
  }
}

TEST_F(ExtTest, RemoveMovesIntoTheTrash) {
  ExtRemoval none = removeExt(m_, "ext");
  EXPECT_FALSE(none.gone);
  EXPECT_FALSE(none.err);
  EXPECT_FALSE(exists(home_ / ".Trash"));

  installFirst();
  ExtRemoval r = removeExt(m_, "ext");
  EXPECT_TRUE(r.gone);
  EXPECT_FALSE(r.err) << r.err->text;
  EXPECT_FALSE(exists(dir_));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(home_ / ".Trash")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"TolviUz-browser-extension.1700000000"});
  EXPECT_EQ(slurp(home_ / (".Trash/" + names[0] + "/keep.js")), "old");
  EXPECT_FALSE(extInstalled(home_.path(), "ext").installed);
}

TEST_F(ExtTest, TrashThatCannotBeMadeDeletesTheFolder) {
  put(home_ / ".Trash", "a file where the Trash should be");
  installFirst();
  ExtRemoval r = removeExt(m_, "ext");
  EXPECT_TRUE(r.gone);
  EXPECT_FALSE(r.err) << r.err->text;
  EXPECT_FALSE(exists(dir_));
  EXPECT_EQ(slurp(home_ / ".Trash"), "a file where the Trash should be");
}

}  // namespace
}  // namespace tolvi
