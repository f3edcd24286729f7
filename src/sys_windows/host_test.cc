/*
 * Checks what the Windows side gives the installer: the Machine built from the process's
 * environment, folder renames, language tags, the superuser rule and terminal detection.
 * hostMachine copies the environment when it is called, so a test must set its variables before
 * that call. Apart from those variables the tests run against the real profile and language
 * settings, so they compare with what the system reports instead of fixed paths.
 */
#include "sys/host.h"

#include <gtest/gtest.h>

#include "sys/langtags.h"
#include "sys/terminal.h"
#include "sys/user.h"
#include "sys_windows/test_helper.h"
#include "sys_windows/user_check.h"

namespace tolvi {
namespace {

TEST(HostMachine, TheWideEnvironmentAndItsFolders) {
  SetEnvironmentVariableW(L"TOLVI_NOW", L"1700000000");
  SetEnvironmentVariableW(L"TOLVI_WORD_PROC", L"NoSuchWord.exe");
  // Not every ANSI code page has these letters, so the value comes through whole only when the
  // environment is read as UTF-16.
  SetEnvironmentVariableW(L"TOLVI_TEST_VAR", L"ўзбек");
  // The argument is ignored on Windows, so nullptr will do.
  Machine m = hostMachine(nullptr);
  EXPECT_EQ(m.getenv("tolvi_test_var"), "ўзбек") << "any letter case, UTF-8";
  EXPECT_EQ(m.now(), 1700000000);
  EXPECT_FALSE(m.wordRunning());
  EXPECT_TRUE(syswin::samePath(m.home, m.getenv("USERPROFILE"))) << m.home;
  // Wine's %TEMP% lies in the profile but outside %LOCALAPPDATA%; Windows'
  // own lies below it. Either way the backups go there and show as %TEMP%.
  EXPECT_TRUE(syswin::samePath(m.backups, m.getenv("TEMP"))) << m.backups;
  ASSERT_FALSE(m.shownRoots.empty());
  // hostMachine lists %TEMP% only when it lies inside home, and then puts it before the other
  // roots; the test needs a profile laid out that way.
  EXPECT_EQ(m.shownRoots.front().name, "%TEMP%");
  EXPECT_EQ(m.shownSep, '\\');
  EXPECT_EQ(m.home.find('\\'), std::string::npos) << "paths inside use '/'";
  EXPECT_FALSE(m.home.empty());
  EXPECT_TRUE(m.systemFonts.ends_with("Fonts")) << m.systemFonts;
  // Stays empty because Windows' findApp looks in the registry, not in a folder.
  EXPECT_TRUE(m.applications.empty());
  auto swapped = m.exchange("a", "b");
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->kind, ErrKind::unsupported);
  // Cleared so that a Machine built by a later test gets neither the fixed clock nor the made-up
  // process name.
  SetEnvironmentVariableW(L"TOLVI_NOW", nullptr);
  SetEnvironmentVariableW(L"TOLVI_WORD_PROC", nullptr);
}

TEST(HostMachine, RenameMovesAFolder) {
  syswin::test::TempDir dir;
  std::string a = dir.path() + "/a", b = dir.path() + "/b";
  ASSERT_TRUE(CreateDirectoryW(syswin::sysPath(a).c_str(), nullptr));
  Machine m = hostMachine(nullptr);
  // b must not exist yet: MOVEFILE_REPLACE_EXISTING can replace a file but not a folder.
  EXPECT_FALSE(m.rename(a, b));
  EXPECT_TRUE(syswin::test::exists(b));
  EXPECT_FALSE(syswin::test::exists(a));
}

// LANG's tag comes after the system's and loses its encoding: uz_UZ.UTF-8 gives uz_UZ. An empty
// LANG adds nothing, hence one tag fewer.
TEST(LangTags, TheSystemsThenLang) {
  auto tags = systemLangTags("uz_UZ.UTF-8");
  ASSERT_FALSE(tags.empty());
  EXPECT_EQ(tags.back(), "uz_UZ");
  for (size_t i = 0; i + 1 < tags.size(); i++) EXPECT_FALSE(tags[i].empty());
  EXPECT_EQ(systemLangTags("").size(), tags.size() - 1);
}

// Accounts match when name and domain agree in any letter case, and a session without a domain is
// matched by name alone. An account missing on either side is refused, so a failed look-up never
// passes for the signed-in user.
TEST(Superuser, AnotherAccountThanTheSessionsIsRefused) {
  using syswin::Account;
  struct Case {
    std::optional<Account> process, session;
    bool refused;
  } cases[] = {
      {Account{"ali", "PC"}, Account{"ali", "PC"}, false},
      {Account{"Ali", "pc"}, Account{"ALI", "PC"}, false},
      {Account{"ali", "PC"}, Account{"ali", ""}, false},
      {Account{"Administrator", "PC"}, Account{"ali", "PC"}, true},
      {Account{"ali", "DOMAIN"}, Account{"ali", "PC"}, true},
      {Account{"SYSTEM", "NT AUTHORITY"}, Account{"", ""}, true},
      {std::nullopt, Account{"ali", "PC"}, true},
      {Account{"ali", "PC"}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(syswin::otherThanSessionUser(c.process, c.session), c.refused)
        << (c.process ? c.process->name : "-") << " / " << (c.session ? c.session->name : "-");
  }
  EXPECT_FALSE(isRoot()) << "the signed-in user runs the tests";
}

TEST(Terminal, AFileIsNoTerminal) {
  syswin::test::TempDir dir;
  std::string f = dir.path() + "/f";
  syswin::test::writeBytes(f, "");
  FILE* fp = _wfopen(syswin::sysPath(f).c_str(), L"rb");
  ASSERT_TRUE(fp);
  EXPECT_FALSE(isTerminal(_fileno(fp)));
  fclose(fp);
  // An invalid descriptor must also give a plain no.
  EXPECT_FALSE(isTerminal(-1));
}

}  // namespace
}  // namespace tolvi
