// The carried extension packages, read byte by byte: entry order, method,
// dates, modes and the absence of anything that would make two builds differ.
#include <zip.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "payload_offline/tree.h"

namespace tolvi {
namespace {

namespace fs = std::filesystem;

// The one list that all three tests work from: the first compares it whole with the names read
// from the archive, so a missing, extra or moved entry fails; the others look up and pack these
// same names. A file added to the packages has to be added here, at its place in the archive.
const std::vector<std::string> kOrder = {
    "background.js", "insert.js",     "manifest.json", "panel.html",   "panel.js",
    "_locales/uz/messages.json", "icons/128.png", "icons/16.png", "icons/32.png", "icons/48.png"};

// The browser's name selects both the archive and its manifest: "chrome" gives
// install/zarqolam-chrome.zip and manifest.chrome.json, which is packed under the plain name
// manifest.json.
struct Package {
  const char* browser;
  std::string zipName() const { return std::string("install/zarqolam-") + browser + ".zip"; }
  // Where an entry's bytes come from in the source tree.
  fs::path source(const std::string& entry) const {
    fs::path dir = fs::path(TOLVI_SOURCE_DIR) / "extension";
    if (entry == "manifest.json") return dir / (std::string("manifest.") + browser + ".json");
    return dir / entry;
  }
};
const Package kPackages[] = {{"chrome"}, {"firefox"}};

// A file that can't be opened gives an empty string, so a missing source shows up as a content
// mismatch.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads n bytes, at most 4, as a little-endian number, starting from the highest: 0x50 0x4b gives
// 0x4b50. The cast keeps bytes from 0x80 up from being sign-extended, and at() throws if a damaged
// offset points past the end.
uint32_t le(std::string_view b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
  return v;
}

// A zip states these values twice, in the central directory and in the entry's local header. Both
// are kept, since a difference in either copy changes the bytes.
struct RawEntry {
  std::string name;
  uint32_t madeBy, flags, method, time, date, external, extraLen, commentLen;
  uint32_t localMethod, localTime, localDate, localExtraLen;
  std::string localName;
};

// Walks the central directory and each entry's local header without libzip.
std::vector<RawEntry> rawEntries(std::string_view zip) {
  // The end record stands last, so the search runs backwards; the same four bytes could occur by
  // chance in packed data before it.
  size_t eocd = zip.rfind(std::string_view("PK\x05\x06", 4));
  EXPECT_NE(eocd, std::string_view::npos);
  if (eocd == std::string_view::npos) return {};
  EXPECT_EQ(le(zip, eocd + 20, 2), 0u) << "archive comment";
  uint32_t count = le(zip, eocd + 10, 2);
  size_t at = le(zip, eocd + 16, 4);
  std::vector<RawEntry> out;
  for (uint32_t i = 0; i < count; i++) {
    EXPECT_EQ(le(zip, at, 4), 0x02014b50u);
    RawEntry e;
    e.madeBy = le(zip, at + 4, 2);
    e.flags = le(zip, at + 8, 2);
    e.method = le(zip, at + 10, 2);
    e.time = le(zip, at + 12, 2);
    e.date = le(zip, at + 14, 2);
    uint32_t nameLen = le(zip, at + 28, 2);
    e.extraLen = le(zip, at + 30, 2);
    e.commentLen = le(zip, at + 32, 2);
    e.external = le(zip, at + 38, 4);
    // The local header is found through the offset stored here, and its name is measured by its
    // own length field, so the two names are read independently.
    size_t local = le(zip, at + 42, 4);
    e.name = std::string(zip.substr(at + 46, nameLen));
    EXPECT_EQ(le(zip, local, 4), 0x04034b50u) << e.name;
    e.localMethod = le(zip, local + 8, 2);
    e.localTime = le(zip, local + 10, 2);
    e.localDate = le(zip, local + 12, 2);
    e.localName = std::string(zip.substr(local + 30, le(zip, local + 26, 2)));
    e.localExtraLen = le(zip, local + 28, 2);
    out.push_back(e);
    // A central record is 46 fixed bytes plus its name, extra field and comment: for "panel.js"
    // with neither of the latter, the next one starts 54 bytes on.
    at += 46 + nameLen + e.extraLen + e.commentLen;
  }
  return out;
}

// An absent archive is recorded as a failure and comes back empty, so the caller goes on without
// touching a null result.
std::string carried(const Package& p) {
  auto z = payload()->read(p.zipName());
  EXPECT_TRUE(z) << p.zipName();
  return z ? std::string(*z) : std::string();
}

TEST(ExtensionZip, EntriesInOrderDeflatedDatedNewYear2026Mode0644) {
  // DOS date: years since 1980 from bit 9, the month from bit 5, the day below. 46 << 9 | 32 | 1
  // is 0x5c21.
  const uint32_t newYear2026 = ((2026 - 1980) << 9) | (1 << 5) | 1;
  for (const auto& p : kPackages) {
    SCOPED_TRACE(p.browser);
    auto entries = rawEntries(carried(p));
    std::vector<std::string> names;
    for (const auto& e : entries) {
      SCOPED_TRACE(e.name);
      names.push_back(e.name);
      EXPECT_EQ(e.localName, e.name);
      EXPECT_NE(e.name.back(), '/') << "folder entry";
      EXPECT_EQ(e.method, 8u);
      EXPECT_EQ(e.localMethod, 8u);
      EXPECT_EQ(e.date, newYear2026);
      EXPECT_EQ(e.localDate, newYear2026);
      EXPECT_EQ(e.time, 0u);
      EXPECT_EQ(e.localTime, 0u);
      // The high byte names the system that the attributes follow; with 3, Unix, the upper half of
      // external holds the mode, here a regular file with 0644.
      EXPECT_EQ(e.madeBy >> 8, 3u) << "attributes not marked as Unix";
      EXPECT_EQ(e.external >> 16, 0100644u);
      EXPECT_EQ(e.extraLen + e.localExtraLen + e.commentLen, 0u) << "extra fields carry build-time data";
      EXPECT_EQ(e.flags & 0x8, 0u) << "data descriptor";
    }
    EXPECT_EQ(names, kOrder);
  }
}

TEST(ExtensionZip, EntriesHoldTheSourcesAndTheBrowsersManifest) {
  for (const auto& p : kPackages) {
    SCOPED_TRACE(p.browser);
    std::string bytes = carried(p);
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves the buffer with bytes, which libzip reads in place, so bytes must outlive za.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    ASSERT_NE(src, nullptr);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    ASSERT_NE(za, nullptr) << zip_error_strerror(&err);
    std::string manifest;
    for (const auto& name : kOrder) {
      zip_stat_t st;
      ASSERT_EQ(zip_stat(za, name.c_str(), 0, &st), 0) << name;
      std::string content(st.size, '\0');
      zip_file_t* f = zip_fopen(za, name.c_str(), 0);
      ASSERT_NE(f, nullptr) << name;
      EXPECT_EQ(zip_fread(f, content.data(), content.size()), static_cast<zip_int64_t>(content.size()));
      zip_fclose(f);
      EXPECT_EQ(content, slurp(p.source(name))) << name;
      if (name == "manifest.json") manifest = content;
    }
    zip_close(za);

    auto m = nlohmann::json::parse(manifest);
    EXPECT_EQ(m["manifest_version"], 3);
    EXPECT_EQ(m["version"], "0.1.0");
    EXPECT_FALSE(m.contains("host_permissions"));
    EXPECT_FALSE(m.contains("optional_host_permissions"));
    // Each key below belongs to one browser's manifest alone, so comparing with this flag checks
    // its presence in one package and its absence in the other.
    bool chrome = std::string_view(p.browser) == "chrome";
    EXPECT_EQ(m["background"].contains("service_worker"), chrome);
    EXPECT_EQ(m.contains("side_panel"), chrome);
    EXPECT_EQ(m.contains("sidebar_action"), !chrome);
    EXPECT_EQ(m.contains("browser_specific_settings"), !chrome);
  }
}

// Copies of the sources with other dates, in another folder, pack to the very
// bytes that the build carries.
TEST(ExtensionZip, PackingAgainGivesTheSameBytes) {
  // The process id keeps test runs at the same time apart; the removal clears what an earlier run
  // with the same id left behind.
  fs::path dir = fs::temp_directory_path() / ("tolvi-packzip-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (const auto& p : kPackages) {
    SCOPED_TRACE(p.browser);
    std::string cmd = std::string("'") + TOLVI_PACKZIP + "' '" + (dir / "again.zip").string() + "'";
    for (const auto& name : kOrder) {
      fs::path copy = dir / p.browser / name;
      fs::create_directories(copy.parent_path());
      fs::copy_file(p.source(name), copy, fs::copy_options::overwrite_existing);
      // 400 days back, so a packer that took over file times would write another date and the
      // comparison would fail.
      fs::last_write_time(copy, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
      cmd += " '" + name + "=" + copy.string() + "'";
    }
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // Compared inside EXPECT_TRUE so that a failure prints the message and not two binary
    // archives.
    EXPECT_TRUE(slurp(dir / "again.zip") == carried(p)) << "the packed bytes differ from the carried ones";
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tolvi
