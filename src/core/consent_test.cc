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
    ErrKind kind;
    int errnum;
    std::string path;
    std::string container;  // named by the line; empty: no line
  };
  const ErrKind refused = ErrKind::refused;
  const std::vector<Case> cases = {
      {refused, EPERM, word + "/Data/Documents/wef/TolviUz.xml", word},
      {refused, EACCES, word + "/Data/Documents/wef", word},
      {refused, EPERM, word, word},
      {refused, EPERM, word + "/Data/Library/Caches/WebKit/NetworkCache/x", word},
      {refused, EPERM, group + "/x", group},
      // A deletion after the Trash could not take the file: a kind, no errno.
      {refused, 0, word + "/Data/Documents/wef/TolviUz.xml", word},
      {ErrKind::notFound, ENOENT, word + "/Data/Documents/wef/TolviUz.xml", ""},
      {ErrKind::other, ENOSPC, word + "/Data/Documents/wef/TolviUz.xml", ""},
      {ErrKind::other, 0, word + "/Data/Documents/wef/TolviUz.xml", ""},
      {ErrKind::refusedLink, ELOOP, word + "/Data/Documents/wef", ""},
      // Refusals elsewhere are plain permissions, not the system's consent.
      {refused, EACCES, "/Users/ali/Library/Fonts/ScheherazadeNew-Bold.ttf", ""},
      {refused, EPERM, "/Users/ali/Library/Containers", ""},
      {refused, EPERM, "/Users/ali/Library/Containers/../Fonts/x", ""},
      {refused, EPERM, "/Users/bob/Library/Containers/com.microsoft.Word/Data", ""},
      {refused, EPERM, "Library/Containers/com.microsoft.Word/Data", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + c.path);
    Error err{"open " + c.path + ": refused", c.kind};
    err.errnum = c.errnum;
    auto line = consentLine("/Users/ali", err, c.path);
    if (c.container.empty()) {
      EXPECT_FALSE(line);
      continue;
    }
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->starts_with("Diqqat: macOS")) << *line;
    EXPECT_NE(line->find("(" + c.container + ")"), std::string::npos) << *line;
    EXPECT_NE(line->find("Privacy & Security → Full Disk Access"), std::string::npos) << *line;
  }
  setLang("uz");
}

}  // namespace
}  // namespace tolvi
