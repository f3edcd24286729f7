#include "core/consent.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "lang/messages.h"

namespace tolvi {
namespace {

TEST(ConsentLine, OnlyARefusalInsideAnAppContainer) {
  setLang("uz_latn");
  const std::string word = "/Users/ali/Library/Containers/com.microsoft.Word";
  const std::string group = "/Users/ali/Library/Group Containers/UBF8T346G9.Office";
  struct Case {
    int errnum;
    std::string path;
    std::string container;  // named by the line; empty: no line
  };
  const std::vector<Case> cases = {
      {EPERM, word + "/Data/Documents/wef/TolviUz.xml", word},
      {EACCES, word + "/Data/Documents/wef", word},
      {EPERM, word, word},
      {EPERM, word + "/Data/Library/Caches/WebKit/NetworkCache/x", word},
      {EPERM, group + "/x", group},
      {ENOENT, word + "/Data/Documents/wef/TolviUz.xml", ""},
      {ENOSPC, word + "/Data/Documents/wef/TolviUz.xml", ""},
      {0, word + "/Data/Documents/wef/TolviUz.xml", ""},
      // Refusals elsewhere are plain permissions, not the system's consent.
      {EACCES, "/Users/ali/Library/Fonts/ScheherazadeNew-Bold.ttf", ""},
      {EPERM, "/Users/ali/Library/Containers", ""},
      {EPERM, "/Users/ali/Library/Containers/../Fonts/x", ""},
      {EPERM, "/Users/bob/Library/Containers/com.microsoft.Word/Data", ""},
      {EPERM, "Library/Containers/com.microsoft.Word/Data", ""},
  };
  for (const auto& c : cases) {
    Error err{"open " + c.path + ": refused"};
    err.errnum = c.errnum;
    auto line = consentLine("/Users/ali", err, c.path);
    if (c.container.empty()) {
      EXPECT_FALSE(line) << c.errnum << " " << c.path;
      continue;
    }
    ASSERT_TRUE(line) << c.errnum << " " << c.path;
    EXPECT_TRUE(line->starts_with("Diqqat: macOS")) << *line;
    EXPECT_NE(line->find("(" + c.container + ")"), std::string::npos) << *line;
    EXPECT_NE(line->find("Privacy & Security → Full Disk Access"), std::string::npos) << *line;
  }
  setLang("uz");
}

}  // namespace
}  // namespace tolvi
