#include "sys/host.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "base/test_env.h"

namespace tolvi {
namespace {

Machine from(std::vector<const char*> vars) {
  vars.push_back(nullptr);
  return hostMachine(vars.data());
}

TEST(HostMachine, HomeAndEnvironmentComeFromTheVariablesGiven) {
  struct Case {
    std::vector<const char*> vars;
    std::string home;
  } cases[] = {
      {{"HOME=/Users/ali"}, "/Users/ali"},
      {{"HOME="}, "."},
      {{}, "."},
      {{"HOME=/first", "HOME=/second"}, "/first"},
      {{"NOEQUALS", "HOME=/a=b"}, "/a=b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from(c.vars).home, c.home) << ::testing::PrintToString(c.vars);
  }
  Machine m = from({"TOLVI_SITE=https://example.test", "EMPTY="});
  EXPECT_EQ(m.getenv("TOLVI_SITE"), "https://example.test");
  EXPECT_EQ(m.getenv("EMPTY"), "");
  EXPECT_EQ(m.getenv("UNSET"), "");
  EXPECT_EQ(m.getenv("TOLVI"), "");  // no prefix match
}

TEST(HostMachine, TolviNowFixesTheClockOnlyWhenItIsAWholePositiveNumber) {
  EXPECT_EQ(from({"TOLVI_NOW=1765700102"}).now(), 1765700102);
  for (const char* bad : {"TOLVI_NOW=", "TOLVI_NOW=0", "TOLVI_NOW=-5", "TOLVI_NOW=12x", "TOLVI_NOW=99999999999999999999"}) {
    std::time_t before = std::time(nullptr);
    std::time_t got = from({bad}).now();
    EXPECT_GE(got, before) << bad;  // the real clock
  }
}

TEST(HostMachine, WordProbeLooksForTheNamedProcess) {
  testing::TempDir dir;
  std::string name = "tolviH" + std::to_string(getpid());
  std::string var = "TOLVI_WORD_PROC=" + name;
  Machine m = from({var.c_str()});
  EXPECT_FALSE(m.wordRunning());
  testing::FakeProcess word(dir.path(), name);
  ASSERT_TRUE(word.started());
  EXPECT_TRUE(m.wordRunning());
  // Unset or empty: Word's own name, which nothing here runs under.
  EXPECT_FALSE(from({"TOLVI_WORD_PROC="}).wordRunning());
}

}  // namespace
}  // namespace tolvi
