// The command line as a user meets it: help, version, and every bad command.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

#include "base/build_info.h"
#include "e2e_util.h"
#include "lang/format.h"
#include "lang/messages_table.h"
#include "lang/newlatin.h"

namespace tolvi::e2e {
namespace {

// A message as the installer prints it in a script ("uz", "uz_latn" or
// "uz_new"), from its own table: the tests hold no copy of the texts.
std::string printed(std::string_view key, std::string_view script, std::initializer_list<Arg> args = {}) {
  for (size_t i = 0; i < kMessageCount; i++) {
    const MessageRow& m = kMessages[i];
    if (key != m.key) continue;
    std::string text = script == "uz" ? m.cyrillic : m.latin;
    if (script == "uz_new") text = toNewLatin(text);
    return (args.size() == 0 ? text : format(text, args)) + "\n";
  }
  ADD_FAILURE() << "no message " << key;
  return "";
}

class Cli : public ::testing::Test {
 protected:
  Outcome run(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> env = {{"HOME", home_}, {"LANG", "C"},
                                              {"TOLVI_WORD_PROC", "tolvi-no-such-word"}};
    for (auto& [k, v] : extra) env[k] = v;
    return runInstaller(args, env);
  }
  std::string home_ = fakeHome();
};

TEST_F(Cli, HelpInEachScript) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* script;
  };
  const Case cases[] = {
      {{"--help"}, {}, "uz"},
      {{"--lang", "uz_latn", "-h"}, {}, "uz_latn"},
      {{"-lang=uz_new", "--help"}, {}, "uz_new"},
      // The help wins over several actions and a bad component list.
      {{"--help", "--install", "--uninstall", "--components", "opera"}, {{"TOLVI_LANG", "uz_latn"}}, "uz_latn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Outcome r = run(c.args, c.env);
    EXPECT_EQ(r.code, 0);
    // The usage line names the program by the name it was started under.
    const std::string help = printed("help", c.script, {"tolvimar-setup"});
    EXPECT_NE(help.substr(0, help.find('\n')).find(" tolvimar-setup "), std::string::npos) << help;
    EXPECT_EQ(r.out, help);
    EXPECT_EQ(r.err, "");
  }
  // The scripts differ, so the comparisons above tell them apart.
  EXPECT_NE(printed("help", "uz"), printed("help", "uz_latn"));
  EXPECT_NE(printed("help", "uz_latn"), printed("help", "uz_new"));
  // Every command is in the help of each script, the restore and the status for tools too.
  for (const char* script : {"uz", "uz_latn", "uz_new"})
    for (const char* cmd : {"  --restore ", "  --restore --dry-run ", "  --status --json "})
      EXPECT_NE(printed("help", script, {"tolvimar-setup"}).find(cmd), std::string::npos) << script << cmd;
}

TEST_F(Cli, Version) {
  for (auto args : std::vector<std::vector<std::string>>{
           {"--version"}, {"-psn_0_12345", "--version"}, {"--version", "--gui", "--components=ext"}}) {
    Outcome r = run(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string(kVersion) + " " + kBuildDate + "\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Cli, BadCommands) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--src"},
      {"--status=maybe"},
      {"install"},
      {"--install", "now"},
      {"--install", "--uninstall"},
      {"--status", "--version"},
      {"--dry-run", "--install"},
      {"--restore", "--clean"},
      {"--restore", "a", "b"},
      {"--version", "--components", "word,opera"},
      {"--status", "--components", ","},
      {"--help", "--bogus"},
      {"---version"},
      {"-", "--version"},
      {"--json"},
      {"--json", "--version"},
      {"--status=false", "--json"},
  };
  for (const auto& args : cases) {
    Outcome r = run(args);
    EXPECT_EQ(r.code, 3) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, printed("badArgs", "uz")) << ::testing::PrintToString(args);
    EXPECT_EQ(r.err, "");
  }
  // Nothing was written into the home folder.
  EXPECT_TRUE(std::filesystem::is_empty(home_));
}

TEST_F(Cli, LanguageOfTheComplaint) {
  EXPECT_EQ(run({"--lang", "uz_latn", "--bogus"}).out, printed("badArgs", "uz_latn"));
  // Parsing stops at the bad option, so the script comes from the environment.
  EXPECT_EQ(run({"--bogus", "--lang", "uz_latn"}).out, printed("badArgs", "uz"));
  EXPECT_EQ(run({"--bogus", "--lang", "uz_latn"}, {{"TOLVI_LANG", "uzl"}}).out, printed("badArgs", "uz_latn"));
  EXPECT_EQ(run({"--bogus"}, {{"LANG", "uz_Latn_UZ.UTF-8"}}).out, printed("badArgs", "uz_latn"));
  EXPECT_EQ(run({"--lang=uz_new", "--install", "--clean"}).out, printed("badArgs", "uz_new"));
}

}  // namespace
}  // namespace tolvi::e2e
