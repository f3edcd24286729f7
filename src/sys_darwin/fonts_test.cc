#include "sys/fonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "base/test_env.h"
#include "core/font_files.h"

namespace tolvi {
namespace {

using testing::put;
using testing::slurp;
using testing::TempDir;
namespace fs = std::filesystem;

// A fake home and a fake machine-wide fonts folder for one test.
struct FontFolders {
  TempDir home, system;
  Machine m = [this] {
    Machine fake = testing::testMachine(home.path());
    fake.systemFonts = system / "Fonts";
    return fake;
  }();
  std::string user(const std::string& name) const { return home / ("Library/Fonts/" + name); }
  std::string machine(const std::string& name) const { return system / ("Fonts/" + name); }
};

TEST(FontPresent, MatchesByNameWithoutExtensionInAnyCase) {
  struct Case {
    const char* name;
    bool inUser;     // else in the machine-wide folder
    std::string entry;
    bool regular;    // the regular face counts as present
  } cases[] = {
      {"same name", true, "ScheherazadeNew-Regular.ttf", true},
      {"other case", true, "scheherazadenew-REGULAR.TTF", true},
      {"other extension, machine-wide", false, "ScheherazadeNew-Regular.otf", true},
      {"no extension", true, "ScheherazadeNew-Regular", true},
      {"no extension, machine-wide", false, "scheherazadenew-regular", true},
      {"a folder of that name", true, "ScheherazadeNew-Regular.ttf/", true},
      {"two extensions", true, "ScheherazadeNew-Regular.ttf.bak", false},
      {"the other face", false, "ScheherazadeNew-Bold.ttf", false},
      {"a longer name", true, "ScheherazadeNew-RegularX.ttf", false},
  };
  for (const auto& c : cases) {
    FontFolders f;
    std::string path = c.inUser ? f.user(c.entry) : f.machine(c.entry);
    if (path.back() == '/') fs::create_directories(path);
    else put(path);
    EXPECT_EQ(fontPresent(f.m, "ScheherazadeNew-Regular.ttf"), c.regular) << c.name;
  }
}

TEST(FontPresent, UnreadableFoldersCountAsEmpty) {
  FontFolders f;
  EXPECT_FALSE(fontPresent(f.m, fonts[0]));  // neither folder exists
  put(f.home / "Library/Fonts", "not a folder");
  put(f.machine("ScheherazadeNew-Bold.ttf"));
  EXPECT_FALSE(fontPresent(f.m, fonts[0]));
  EXPECT_TRUE(fontPresent(f.m, fonts[1]));
}

TEST(InstallFont, MakesTheFolderAndReplacesThroughATemporaryFile) {
  FontFolders f;
  ASSERT_FALSE(installFont(f.m, fonts[1], "bold bytes"));
  EXPECT_EQ(slurp(f.user("ScheherazadeNew-Bold.ttf")), "bold bytes");
  struct stat st;
  ASSERT_EQ(stat((f.home / "Library/Fonts").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(stat(f.user("ScheherazadeNew-Bold.ttf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // The file it was written through is gone: the folder holds the font alone.
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(f.home / "Library/Fonts")) entries.push_back(e.path().filename());
  EXPECT_EQ(entries, std::vector<std::string>{"ScheherazadeNew-Bold.ttf"});
  EXPECT_TRUE(fontPresent(f.m, fonts[1]));
  EXPECT_FALSE(fontPresent(f.m, fonts[0]));

  FontFolders blocked;
  put(blocked.home / "Library", "a file where a folder belongs");
  EXPECT_TRUE(installFont(blocked.m, fonts[0], "x"));
}

// The user's fonts reached through a link do not count, and nothing is
// written through one or over one; the link is named. The machine-wide
// folder, outside the home, is only read and may hold links.
TEST(FontPresent, NothingThroughALinkInTheHome) {
  const struct {
    const char* what;
    std::string link;    // below home
    std::string target;  // below outside
    std::string_view file;  // the font the link leaves unseen
  } cases[] = {
      {"Library", "Library", "Library", fonts[0]},
      {"the fonts folder", "Library/Fonts", "Library/Fonts", fonts[0]},
      {"the font file", "Library/Fonts/ScheherazadeNew-Regular.ttf", "Library/Fonts/ScheherazadeNew-Regular.ttf",
       fonts[0]},
      {"another name of the font", "Library/Fonts/scheherazadenew-regular.otf",
       "Library/Fonts/ScheherazadeNew-Regular.ttf", fonts[0]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FontFolders f;
    TempDir outside;
    put(outside / "Library/Fonts/ScheherazadeNew-Regular.ttf", "theirs");
    fs::create_directories(fs::path(f.home / c.link).parent_path());
    fs::create_symlink(outside / c.target, f.home / c.link);
    std::string link;
    EXPECT_FALSE(fontPresent(f.m, c.file, &link));
    EXPECT_EQ(link, f.home / c.link);
    Status err = installFont(f.m, c.file, "ours");
    if (c.link.ends_with(".otf")) {
      // Beside the link, not through it: the font goes in under its own name.
      EXPECT_FALSE(err) << err->text;
      EXPECT_TRUE(fontPresent(f.m, c.file));
    } else {
      ASSERT_TRUE(err);
      EXPECT_EQ(err->kind, ErrKind::refusedLink) << err->text;
      EXPECT_EQ(err->link, f.home / c.link);
    }
    EXPECT_TRUE(fs::is_symlink(f.home / c.link));
    EXPECT_EQ(slurp(outside / "Library/Fonts/ScheherazadeNew-Regular.ttf"), "theirs");
    std::vector<std::string> there;
    for (const auto& e : fs::directory_iterator(outside / "Library/Fonts")) there.push_back(e.path().filename());
    EXPECT_EQ(there, std::vector<std::string>{"ScheherazadeNew-Regular.ttf"});
  }
  FontFolders f;
  TempDir outside;
  put(outside / "ScheherazadeNew-Bold.ttf", "theirs");
  fs::create_directories(f.system / "Fonts");
  fs::create_symlink(outside / "ScheherazadeNew-Bold.ttf", f.machine("ScheherazadeNew-Bold.ttf"));
  std::string link;
  EXPECT_TRUE(fontPresent(f.m, fonts[1], &link));
  EXPECT_EQ(link, "");
}

}  // namespace
}  // namespace tolvi
