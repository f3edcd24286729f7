#include "gui/page.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tolvi {
namespace {

TEST(Page, FillsTheMarkersOnce) {
  const std::string html = "<style>/*{{BRAND_CSS}}*/</style><img src=\"{{LOGO}}\">/*{{BRAND_CSS}}*/{{LOGO}}";
  struct Case {
    std::map<std::string, std::string> extra;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{{"embed/brand.css", ":root{--a:1}"}, {"embed/logo.svg", "<svg/>"}},
       "<style>:root{--a:1}</style><img src=\"data:image/svg+xml;base64,PHN2Zy8+\">/*{{BRAND_CSS}}*/{{LOGO}}"},
      {{{"embed/logo.svg", "ab"}},
       "<style></style><img src=\"data:image/svg+xml;base64,YWI=\">/*{{BRAND_CSS}}*/{{LOGO}}"},
      {{{"embed/brand.css", "x"}, {"embed/logo.svg", ""}},
       "<style>x</style><img src=\"{{LOGO}}\">/*{{BRAND_CSS}}*/{{LOGO}}"},
  };
  for (const auto& c : cases) {
    auto files = c.extra;
    files["embed/page.html"] = html;
    EXPECT_EQ(page(*FileTree::fromMap(files)), c.want);
  }
}

TEST(Page, CarriedPageHasItsMarkersFilled) {
  std::string p = page();
  EXPECT_NE(p.find("tolviEvent"), std::string::npos);
  EXPECT_EQ(p.find("/*{{BRAND_CSS}}*/"), std::string::npos);
  EXPECT_EQ(p.find("{{LOGO}}"), std::string::npos);
}

}  // namespace
}  // namespace tolvi
