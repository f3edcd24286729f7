#include "install/word_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/test_env.h"

namespace tolvi {
namespace {

using testing::put;
using testing::TempDir;
namespace fs = std::filesystem;

const std::string R4 = "Library/Containers/com.microsoft.Word/Data/Library/Caches/WebKit/";
const std::string kHost = "tolvimar.uz";

TEST(DropCachedSite, DropsTheSiteResponsesOnly) {
  TempDir home_;
  dropCachedSite(home_.path());  // Word never ran: nothing happens
  std::string nc = home_ / (R4 + "NetworkCache");
  std::string rec = nc + "/Version 16/Records/ABC/Resource/";
  put(rec + "site", "GET https://" + kHost + "/index.html");
  put(rec + "other", "GET https://example.com/index.html");
  put(nc + "/Version 16/https_" + kHost + "_0/full", "x");
  dropCachedSite(home_.path());
  EXPECT_FALSE(fs::exists(rec + "site"));
  EXPECT_TRUE(fs::exists(rec + "other"));
  EXPECT_TRUE(fs::exists(nc + "/Version 16/https_" + kHost + "_0/full"));  // not emptied first
}

}  // namespace
}  // namespace tolvi
