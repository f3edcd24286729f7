// Install and uninstall as a user runs them: the printed lines, the files on
// disk and the exit codes, in a home folder of the test's own.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <sstream>

#include "e2e_util.h"
#include "payload_offline/tree.h"

namespace tolvi::e2e {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty string instead of an error, so a comparison with real
// content fails on its own.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Missing parent folders are made and existing content is replaced. The stream is a temporary, so
// it is flushed and closed before the call returns and an installer started next sees the full
// data.
void spit(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

// A zip of the given entries, as a package in a source folder would be.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  // A null buffer of length 0 makes an in-memory source that grows as the archive is written, so
  // no temporary file is needed.
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  // The archive takes over one reference to the source and drops it in zip_close. This extra one
  // keeps the buffer alive so that it can be read back afterwards.
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  for (const auto& [name, data] : entries) {
    // The last argument, 0, leaves ownership of the bytes with the caller. libzip reads them only
    // when the archive is closed, so entries must stay alive until then.
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    // Names go in exactly as given. That lets a test build packages with an entry such as "../x",
    // or with two names that differ only in case.
    zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
  }
  // The archive is written into src here; before this call there is nothing to read back.
  zip_close(z);
  zip_source_open(src);
  // The length comes from the position at the end of the source: seek there, ask for the offset,
  // then go back to 0 before reading.
  zip_source_seek(src, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(src);
  zip_source_seek(src, 0, SEEK_SET);
  std::string out(static_cast<size_t>(size), '\0');
  zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(src);
  zip_source_free(src);
  return out;
}

// The closing lines are kept whole because tests compare complete output, so a change to the
// installer's wording has to be made here too.
const std::string kReady =
    "Tayyor. Word'ni toʻliq yoping (Cmd+Q) va qayta oching. Lentada «Tolvimar» tugmasi chiqadi.";
const std::string kHint =
    "Agar koʻrinmasa: Word → Insert (Qoʻshish) → Add-ins → My Add-ins → Developer Add-ins / "
    "Shared Folder.";
const std::string kExtNext =
    "Chrome / Edge: kengaytmalar sahifasida «Developer mode»ni yoqing, «Load unpacked» bilan shu "
    "papkani tanlang.";
const std::string kFfNext =
    "Firefox: about:debugging sahifasida «Load Temporary Add-on» bilan papkadagi manifest.json'ni "
    "tanlang. Firefox yopilganda kengaytma oʻchadi.";

// What the repair before an install prints when it finds nothing.
const std::vector<std::string> kCleanNothing = {
    "Tuzatish: «Tolvimar» qoʻshimchasining izlari zaxiraga olinadi:",
    "  (hech narsa topilmadi — izi yoʻq)",
    "Tegilmadi: hujjatlaringiz, boshqa qoʻshimchalar va saytlar maʼlumotlari, Scheherazade New shrifti.",
    "",
};

// The left side is taken by value, so joining onto kCleanNothing leaves that shared constant as it
// was for the next test.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// GoogleTest builds a new fixture object for each test, so no test sees files left by another.
// Runs within one test share the same home, and several tests build on that.
class Install : public ::testing::Test {
 protected:
  // The language is fixed because the expected lines are in it. The process name matches nothing
  // running, so a Word that happens to be open on the machine can't hold up an install.
  Outcome run(std::vector<std::string> args) {
    args.insert(args.end(), {"--lang", "uz_latn"});
    return runInstaller(args, {{"HOME", home_.string()}, {"LANG", "C"},
                               {"TOLVI_WORD_PROC", "tolvi-no-such-word"}});
  }
  fs::path addin() const {
    return home_ / "Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml";
  }
  fs::path fontsDir() const { return home_ / "Library/Fonts"; }
  fs::path extDir(const std::string& name) const {
    return home_ / "Library/Application Support/TolviUz" / name;
  }
  fs::path trash() const { return home_ / ".Trash"; }
  // Directory order is unspecified, so the names are sorted before tests index them. A Trash that
  // is missing, or is a plain file, gives an empty list.
  std::vector<std::string> trashNames() const {
    std::vector<std::string> names;
    if (fs::is_directory(trash()))
      for (const auto& e : fs::directory_iterator(trash())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A source folder of the test's own, readable by the installer's user.
  fs::path srcDir() {
    // The folder lies inside the home, so the giveAway(home_) that tests call after filling it
    // covers the source files as well.
    fs::path dir = home_ / "src";
    fs::create_directories(dir);
    return dir;
  }

  fs::path home_ = fakeHome();
};

// The name must be one the payload holds, since the result of read is dereferenced directly.
std::string carried(const std::string& name) { return std::string(*payload()->read(name)); }

// Four runs in one home, each starting from what the one before left: install, install again,
// uninstall, uninstall with nothing left. Their order can't be changed.
TEST_F(Install, EverythingThenAgainThenUninstall) {
  Outcome first = run({"--install", "--components", "word,font,chrome,firefox"});
  EXPECT_EQ(first.code, 0) << first.out;
  EXPECT_EQ(first.err, "");
  // Not const, because the second install is expected to print the same list with only the two
  // font entries replaced.
  std::vector<std::string> want = {
      "Diqqat: Microsoft Word topilmadi. Oʻrnatish davom etadi.",
      "✓ Word qoʻshimchasi (versiya 1.3.1.0): " + addin().string(),
      "✓ ScheherazadeNew-Regular.ttf shrifti oʻrnatildi",
      "✓ ScheherazadeNew-Bold.ttf shrifti oʻrnatildi",
      "✓ Chrome / Edge kengaytmasi (versiya 0.1.0) tayyor: " + extDir("browser-extension").string(),
      "✓ Firefox kengaytmasi (versiya 0.1.0) tayyor: " +
          extDir("browser-extension-firefox").string(),
      "",
      kReady,
      kHint,
      kExtNext,
      kFfNext,
  };
  EXPECT_EQ(lines(first.out), kCleanNothing + want);

  // The carried bytes, with the modes every installed file gets.
  EXPECT_EQ(slurp(addin()), carried("manifest.xml"));
  for (const char* f : {"ScheherazadeNew-Regular.ttf", "ScheherazadeNew-Bold.ttf"})
    EXPECT_EQ(slurp(fontsDir() / f), carried(std::string("fonts/") + f)) << f;
  EXPECT_FALSE(fs::exists(fontsDir() / "OFL.txt"));
  // The mask keeps just the nine read, write and execute bits, so the file has to be exactly 0644
  // and, below, its folder 0755.
  EXPECT_EQ(fs::status(addin()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(fs::status(addin().parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec);
  for (const char* d : {"browser-extension", "browser-extension-firefox"}) {
    EXPECT_TRUE(fs::exists(extDir(d) / "manifest.json")) << d;
    EXPECT_TRUE(fs::exists(extDir(d) / "icons/128.png")) << d;
    // Nothing may remain beside the finished folder under the ".new" or ".old" names.
    EXPECT_FALSE(fs::exists(extDir(d).string() + ".new")) << d;
    EXPECT_FALSE(fs::exists(extDir(d).string() + ".old")) << d;
  }

  Outcome second = run({"--install", "--components", "word,font,chrome,firefox"});
  EXPECT_EQ(second.code, 0);
  // Entries 0 and 1 are the Word warning and the add-in line, so 2 and 3 are the Regular and Bold
  // fonts.
  want[2] = "✓ ScheherazadeNew-Regular.ttf shrifti allaqachon bor";
  want[3] = "✓ ScheherazadeNew-Bold.ttf shrifti allaqachon bor";
  // The repair takes the installed add-in file into its backup first.
  auto names = trashNames();
  // Stops the test on a wrong count, as names[0] is used below. Exactly one entry also shows that
  // the extension folders replaced by the second install were not put in the Trash.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(lines(second.out),
            (std::vector<std::string>{
                "Tuzatish: «Tolvimar» qoʻshimchasining izlari zaxiraga olinadi:",
                "  - ~/Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml",
                "✓ 1 ta narsa zaxiraga koʻchirildi: " + (trash() / names[0]).string(),
                kCleanNothing[2],
                "",
            } + want));

  Outcome gone = run({"--uninstall"});
  EXPECT_EQ(gone.code, 0);
  EXPECT_EQ(lines(gone.out),
            (std::vector<std::string>{
                "✓ Chrome / Edge kengaytmasi papkasi olib tashlandi (brauzerning oʻzidan ham oʻchiring)",
                "✓ Firefox kengaytmasi papkasi olib tashlandi (brauzerning oʻzidan ham oʻchiring)",
                "✓ Word qoʻshimchasi olib tashlandi",
                "Scheherazade New shriftiga tegilmadi (boshqa hujjatlarda ham ishlatilishi mumkin).",
                "Word'ni yopib, qayta oching.",
            }));
  EXPECT_FALSE(fs::exists(addin()));
  EXPECT_FALSE(fs::exists(extDir("browser-extension")));
  EXPECT_TRUE(fs::exists(fontsDir() / "ScheherazadeNew-Bold.ttf"));
  names = trashNames();
  // One backup from the second install plus the three things just removed: two extension folders
  // and the add-in file.
  ASSERT_EQ(names.size(), 4u) << ::testing::PrintToString(names);
  // The sort is by byte value: "-" comes before ".", which puts the firefox folder ahead of the
  // other extension and both ahead of "TolviUz.xml.", while "U" comes before "m", which puts the
  // backup last. Only prefixes are compared, because the rest of each name varies.
  EXPECT_TRUE(names[3].rfind("Tolvimar-backup-", 0) == 0) << names[3];
  EXPECT_TRUE(names[0].rfind("TolviUz-browser-extension-firefox.", 0) == 0) << names[0];
  EXPECT_TRUE(names[1].rfind("TolviUz-browser-extension.", 0) == 0) << names[1];
  EXPECT_TRUE(names[2].rfind("TolviUz.xml.", 0) == 0) << names[2];
  // Uninstalling moves the add-in file with its bytes intact, so a user can still get it back.
  EXPECT_EQ(slurp(trash() / names[2]), carried("manifest.xml"));
  EXPECT_EQ(fs::status(trash()).permissions() & fs::perms::all, fs::perms::owner_all);

  // Having nothing to remove is not a failure: the code stays 0 and one line says so.
  Outcome nothing = run({"--uninstall"});
  EXPECT_EQ(nothing.code, 0);
  EXPECT_EQ(nothing.out, "Qoʻshimcha oʻrnatilmagan.\n");
}

TEST_F(Install, FontsAlone) {
  // Both fonts there already, one under another case and extension.
  spit(fontsDir() / "scheherazadenew-regular.TTF", "x");
  spit(home_ / "Library/Fonts/ScheherazadeNew-Bold.otf", "x");
  giveAway(home_);
  Outcome r = run({"--install", "--components", "font"});
  EXPECT_EQ(r.code, 0);
  // A run for fonts alone prints neither the repair's lines nor the advice to restart Word.
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                              "✓ ScheherazadeNew-Regular.ttf shrifti allaqachon bor",
                              "✓ ScheherazadeNew-Bold.ttf shrifti allaqachon bor",
                              "",
                          }));
  EXPECT_FALSE(fs::exists(addin()));
}

TEST_F(Install, AFontThatCannotBeWrittenIsPartlyDone) {
  // The Regular face there already, in a fonts folder nobody may write into.
  spit(fontsDir() / "ScheherazadeNew-Regular.otf", "x");
  giveAway(home_);
  // Mode 0500 still lets the installer list the folder and find the Regular face, but creating the
  // Bold file fails. It is set last because the test writes there first.
  fs::permissions(fontsDir(), fs::perms::owner_read | fs::perms::owner_exec);
  Outcome r = run({"--install", "--components", "word,font,chrome"});
  // Code 2 means some parts failed while others went in; code 1, in the tests below, means the run
  // stopped.
  EXPECT_EQ(r.code, 2);
  auto got = lines(r.out);
  // Four repair lines and nine more. Once the four are erased, got[0] is the Word warning and
  // got[1] the add-in line, so the fonts start at got[2].
  ASSERT_EQ(got.size(), 13u) << r.out;  // and no extNext after a failure
  got.erase(got.begin(), got.begin() + 4);  // the repair found nothing
  EXPECT_EQ(got[2], "✓ ScheherazadeNew-Regular.ttf shrifti allaqachon bor");
  // Only the start is compared, since the reason after the colon is not fixed by this test.
  EXPECT_TRUE(got[3].rfind("! ScheherazadeNew-Bold.ttf oʻrnatilmadi: ", 0) == 0) << got[3];
  EXPECT_TRUE(got[4].rfind("✓ Chrome / Edge kengaytmasi (versiya 0.1.0) tayyor: ", 0) == 0);
  EXPECT_EQ(got[5], "");
  EXPECT_EQ(got[6], "Qisman: baʼzi qismlar oʻrnatilmadi (yuqorida «!» bilan belgilangan).");
  EXPECT_EQ(got[7], kReady);
  EXPECT_EQ(got[8], kHint);
}

// The braces around the Id make the manifest invalid. With no --components the default set is
// asked for, and the bad manifest stops all of it with code 1, not just the Word part.
TEST_F(Install, AManifestWithABadIdChangesNothing) {
  spit(addin(), "old add-in");
  fs::path src = srcDir();
  spit(src / "manifest.xml",
       "<OfficeApp xmlns=\"http://schemas.microsoft.com/office/appforoffice/1.1\">"
       "<Id>{56f2602a-80d0-4c59-a2ca-293c167b23cf}</Id><Version>9</Version></OfficeApp>");
  giveAway(home_);
  Outcome r = run({"--install", "--src", src.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(lines(r.out), (kCleanNothing + std::vector<std::string>{
                              "Diqqat: Microsoft Word topilmadi. Oʻrnatish davom etadi.",
                              "Xato: manifest.xml yaroqsiz: Id \"{56f2602a-80d0-4c59-a2ca-293c167b23cf}\"",
                          }));
  EXPECT_EQ(slurp(addin()), "old add-in");
  // The test never makes this folder, so its absence shows that the run ended before any font was
  // written.
  EXPECT_FALSE(fs::exists(fontsDir()));
}

TEST_F(Install, APackageThatLeavesItsFolderIsRefusedWhole) {
  // A good copy has to be in place first, otherwise the final comparison would prove nothing.
  ASSERT_EQ(run({"--install", "--components", "chrome"}).code, 0);
  std::string before = slurp(extDir("browser-extension") / "manifest.json");
  fs::path src = srcDir();
  // The valid manifest comes before the bad entry, so an installer that unpacked entry by entry
  // would already have replaced the old version with 9.9 when it met "../x".
  spit(src / "zarqolam-chrome.zip",
       makeZip({{"manifest.json", R"({"manifest_version":3,"version":"9.9"})"}, {"../x", "x"}}));
  giveAway(home_);
  Outcome r = run({"--install", "--components", "chrome", "--src", src.string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                              "! Chrome / Edge kengaytmasi tayyorlanmadi: zarqolam-chrome.zip: \"../x\"",
                              "",
                              "Qisman: baʼzi qismlar oʻrnatilmadi (yuqorida «!» bilan belgilangan).",
                          }));
  EXPECT_FALSE(fs::exists(extDir("browser-extension").string() + ".new"));
  EXPECT_FALSE(fs::exists(home_ / "Library/Application Support/x"));
  EXPECT_EQ(slurp(extDir("browser-extension") / "manifest.json"), before);
}

// Links to a file of the user's beside the add-in and the font: at the fixed
// names the installer once wrote through, and at names of the kind it writes
// through now. The file stays as it was, the links at the fixed names stay
// too, and the installed files are plain.
TEST_F(Install, LinksAtTemporaryNamesAreNotFollowed) {
  fs::path own = home_ / "Documents/own.txt";
  spit(own, "the user's own");
  fs::create_directories(addin().parent_path());
  fs::create_directories(fontsDir());
  // These are the links checked again after the run; the two with a suffix, made below, are only
  // there to be avoided.
  const std::vector<fs::path> fixed = {addin().string() + ".tmp", fontsDir() / "ScheherazadeNew-Bold.ttf.tmp"};
  for (const auto& at : fixed) fs::create_symlink(own, at);
  fs::create_symlink(own, addin().string() + ".tmp-abcd1234");
  fs::create_symlink(own, fontsDir() / "ScheherazadeNew-Bold.ttf.tmp-abcd1234");
  giveAway(home_);
  Outcome r = run({"--install", "--components", "word,font"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(slurp(own), "the user's own");
  for (const auto& at : fixed) EXPECT_EQ(fs::read_symlink(at), own) << at;
  // Reading a file follows links, so equal content alone would not show that the add-in is a plain
  // file. This check does.
  EXPECT_FALSE(fs::is_symlink(addin()));
  EXPECT_EQ(slurp(addin()), carried("manifest.xml"));
  EXPECT_FALSE(fs::is_symlink(fontsDir() / "ScheherazadeNew-Bold.ttf"));
  EXPECT_EQ(slurp(fontsDir() / "ScheherazadeNew-Bold.ttf"), carried("fonts/ScheherazadeNew-Bold.ttf"));
}

// A pipe where the add-in file should be: nothing waits for a writer.
TEST_F(Install, APipeAtTheAddinFileHangsNothing) {
  fs::create_directories(addin().parent_path());
  // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
  // here ever does.
  ASSERT_EQ(mkfifo(addin().c_str(), 0644), 0);
  giveAway(home_);
  // Status has to run before the install, which replaces the pipe with a regular file. A pipe
  // counts as not installed.
  Outcome st = run({"--status"});
  EXPECT_EQ(st.code, 0);
  EXPECT_NE(st.out.find("Word qoʻshimchasi oʻrnatilmagan\n"), std::string::npos) << st.out;
  Outcome r = run({"--install", "--components", "word"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(fs::is_regular_file(addin()));
  EXPECT_EQ(slurp(addin()), carried("manifest.xml"));
}

// A hostile package from the source folder, the unpacked copy from before kept.
TEST_F(Install, AHostilePackageKeepsTheOlderCopy) {
  ASSERT_EQ(run({"--install", "--components", "chrome"}).code, 0);
  std::string before = slurp(extDir("browser-extension") / "manifest.json");
  fs::path src = srcDir();
  // The two names differ only in case, so on a file system that ignores case the second entry
  // would overwrite the first.
  spit(src / "zarqolam-chrome.zip",
       makeZip({{"manifest.json", R"({"manifest_version":3,"version":"9.9"})"},
                {"MANIFEST.JSON", R"({"manifest_version":1})"}}));
  giveAway(home_);
  Outcome r = run({"--install", "--components", "chrome", "--src", src.string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("! Chrome / Edge kengaytmasi tayyorlanmadi: zarqolam-chrome.zip: \"MANIFEST.JSON\""),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(extDir("browser-extension").string() + ".new"));
  EXPECT_EQ(slurp(extDir("browser-extension") / "manifest.json"), before);
}

TEST_F(Install, UninstallCases) {
  // Only extension folders: no "not installed" line.
  spit(extDir("browser-extension-firefox") / "manifest.json", "{}");
  giveAway(home_);
  Outcome r = run({"--uninstall"});
  EXPECT_EQ(r.code, 0);
  // The whole output is compared, so the line about reopening Word must not appear when no add-in
  // was removed.
  EXPECT_EQ(r.out,
            "✓ Firefox kengaytmasi papkasi olib tashlandi (brauzerning oʻzidan ham oʻchiring)\n");
  // The font is never removed.
  spit(fontsDir() / "ScheherazadeNew-Regular.ttf", "x");
  // Called again because the font file was created after the first call. The extension folder is
  // gone by now, which leaves nothing that uninstall would take.
  giveAway(home_);
  r = run({"--uninstall", "--components", "font"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Qoʻshimcha oʻrnatilmagan.\n");
  EXPECT_TRUE(fs::exists(fontsDir() / "ScheherazadeNew-Regular.ttf"));
}

TEST_F(Install, UninstallWhenTheTrashCannotBeMade) {
  spit(addin(), "add-in");
  spit(extDir("browser-extension") / "manifest.json", "{}");
  // A plain file at this path means the Trash folder can't be created. The uninstall must still
  // succeed, and must leave this file alone.
  spit(trash(), "a file where the Trash should be");
  giveAway(home_);
  Outcome r = run({"--uninstall"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(lines(r.out)[0],
            "✓ Chrome / Edge kengaytmasi papkasi olib tashlandi (brauzerning oʻzidan ham oʻchiring)");
  EXPECT_EQ(lines(r.out)[1], "✓ Word qoʻshimchasi olib tashlandi");
  EXPECT_FALSE(fs::exists(addin()));
  EXPECT_FALSE(fs::exists(extDir("browser-extension")));
  EXPECT_EQ(slurp(trash()), "a file where the Trash should be");
}

TEST_F(Install, SuperuserIsRefused) {
  // Without root the test can't start the installer as root, so it is skipped rather than passed.
  if (!asRoot()) GTEST_SKIP() << "needs root";
  for (const char* action : {"--install", "--uninstall"}) {
    Outcome r = runInstaller({action, "--lang", "uz_latn"},
                             {{"HOME", home_.string()}, {"LANG", "C"}}, /*asUser=*/false);
    EXPECT_EQ(r.code, 1) << action;
    EXPECT_EQ(r.out,
              "Buni administrator (root) sifatida emas, oddiy foydalanuvchi sifatida ishga "
              "tushiring: qoʻshimcha va shrift foydalanuvchi papkasiga oʻrnatiladi.\n");
  }
  // The refusal comes before anything is written: after both commands the home holds no Library
  // folder and no Trash.
  EXPECT_TRUE(fs::is_empty(home_));
}

}  // namespace
}  // namespace tolvi::e2e
