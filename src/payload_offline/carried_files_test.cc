// What the executable carries besides the manifest: the Arabic font exactly as
// published, and the window's brand style sheet with its fonts, its tokens and
// the window page's colours.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "payload_offline/tree.h"

namespace tolvi {
namespace {

std::string readSource(const std::string& rel) {
  std::ifstream in(std::string(TOLVI_SOURCE_DIR) + "/" + rel, std::ios::binary);
  EXPECT_TRUE(in.good()) << rel;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(CarriedFonts, ByteForByteTheNpmPackage) {
  const std::string pkg = "node_modules/@expo-google-fonts/scheherazade-new/";
  const struct {
    const char* carried;
    std::string source;
  } files[] = {
      {"fonts/ScheherazadeNew-Regular.ttf", pkg + "400Regular/ScheherazadeNew_400Regular.ttf"},
      {"fonts/ScheherazadeNew-Bold.ttf", pkg + "700Bold/ScheherazadeNew_700Bold.ttf"},
      {"fonts/OFL.txt", pkg + "LICENSE_FONT"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.carried);
    auto got = payload()->read(f.carried);
    ASSERT_TRUE(got);
    std::string want = readSource(f.source);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(got->size(), want.size());
    EXPECT_TRUE(*got == want);  // no byte dump of a font on failure
  }
  // Regular and bold are different files, and the licence is the OFL.
  EXPECT_NE(*payload()->read("fonts/ScheherazadeNew-Regular.ttf"),
            *payload()->read("fonts/ScheherazadeNew-Bold.ttf"));
  EXPECT_NE(payload()->read("fonts/OFL.txt")->find("SIL OPEN FONT LICENSE"), std::string_view::npos);
}

// ---- brand.css -------------------------------------------------------------

// Declarations of one rule body: "name: value;" pairs, with semicolons inside
// quotes or parentheses (data URLs) left alone.
std::map<std::string, std::string> declarations(std::string_view body) {
  std::map<std::string, std::string> out;
  auto trim = [](std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
  };
  int depth = 0;
  char quote = 0;
  size_t start = 0;
  for (size_t i = 0; i <= body.size(); ++i) {
    char c = i < body.size() ? body[i] : ';';
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ';' && depth == 0) {
      std::string_view decl = body.substr(start, i - start);
      auto colon = decl.find(':');
      if (colon != std::string_view::npos) {
        std::string name = trim(decl.substr(0, colon));
        EXPECT_EQ(out.count(name), 0u) << "declared twice: " << name;
        out[name] = trim(decl.substr(colon + 1));
      } else {
        EXPECT_EQ(trim(decl), "") << "stray text";
      }
      start = i + 1;
    }
  }
  return out;
}

// Top-level rules: prelude (comments dropped, spaces squeezed) and body.
struct Rule {
  std::string prelude;
  std::string_view body;
  size_t at;
};

std::vector<Rule> rules(std::string_view css) {
  std::vector<Rule> out;
  std::string prelude;
  size_t i = 0;
  while (i < css.size()) {
    if (css.substr(i, 2) == "/*") {
      size_t end = css.find("*/", i + 2);
      i = end == std::string_view::npos ? css.size() : end + 2;
    } else if (css[i] == '{') {
      int depth = 1;
      size_t j = i + 1;
      for (; j < css.size() && depth; ++j) depth += css[j] == '{' ? 1 : css[j] == '}' ? -1 : 0;
      EXPECT_EQ(depth, 0) << "unclosed rule " << prelude;
      while (!prelude.empty() && prelude.back() == ' ') prelude.pop_back();
      out.push_back({prelude, css.substr(i + 1, j - i - 2), i});
      prelude.clear();
      i = j;
    } else {
      char c = std::isspace(static_cast<unsigned char>(css[i])) ? ' ' : css[i];
      if (!(c == ' ' && (prelude.empty() || prelude.back() == ' '))) prelude += c;
      ++i;
    }
  }
  return out;
}

const char kRange[] =
    "U+0020-007E, U+00A0-00FF, U+011E-011F, U+0130-0131, U+015E-015F, U+02BB-02BC, "
    "U+0400-045F, U+0492-0493, U+049A-049B, U+04B2-04B3, U+2013-2014, U+2018-201E, U+2022, "
    "U+2026, U+2039-203A, U+2116, U+2190-2193, U+2212";

// The sheet's own tokens besides the colours.
const std::map<std::string, std::string> kTokens = {
    {"--text-font", "\"Tolvi Serif\", Georgia, \"Times New Roman\", serif"},
    {"--ar-font", "\"Tolvi Arabic\", \"Scheherazade New\", \"Traditional Arabic\", serif"},
    {"--radius", "0"}, {"--radius-s", "2px"}, {"--s1", "4px"},  {"--s2", "8px"},
    {"--s3", "12px"},  {"--s4", "16px"},      {"--s5", "24px"}, {"--s6", "32px"},
    {"--shadow", "none"},
};

// The colours of a rule of the window page, the palette's one written form:
// its custom properties.
std::map<std::string, std::string> colours(std::string_view body) {
  auto d = declarations(body);
  std::erase_if(d, [](const auto& kv) { return !kv.first.starts_with("--"); });
  return d;
}

// The page's light set and its dark set, which it writes twice (for the
// system's dark mode and for the pinned theme); both must agree.
struct Palette {
  std::map<std::string, std::string> light, dark;
};
Palette pagePalette() {
  Palette p;
  auto page = brand()->read("embed/page.html");
  if (!page) {
    ADD_FAILURE() << "no embed/page.html";
    return p;
  }
  const std::string_view open = "<style>";
  size_t from = page->find(open), to = page->find("</style>");
  if (from == std::string_view::npos || to == std::string_view::npos) {
    ADD_FAILURE() << "no style sheet in the page";
    return p;
  }
  from += open.size();
  std::map<std::string, std::string> system;
  for (const Rule& r : rules(page->substr(from, to - from))) {
    if (r.prelude == ":root") p.light = colours(r.body);
    if (r.prelude == "[data-theme=dark]") p.dark = colours(r.body);
    if (r.prelude == "@media (prefers-color-scheme: dark)") {
      for (const Rule& inner : rules(r.body))
        if (inner.prelude == ":root:not([data-theme])") system = colours(inner.body);
    }
  }
  EXPECT_FALSE(p.light.empty());
  EXPECT_EQ(system, p.dark) << "the page's two dark sets differ";
  // Every colour has its dark counterpart.
  std::vector<std::string> lightNames, darkNames;
  for (const auto& [name, value] : p.light) lightNames.push_back(name);
  for (const auto& [name, value] : p.dark) darkNames.push_back(name);
  EXPECT_EQ(lightNames, darkNames);
  return p;
}

class BrandCss : public ::testing::Test {
 protected:
  void SetUp() override {
    auto got = brand()->read("embed/brand.css");
    ASSERT_TRUE(got);
    css_ = std::string(*got);
    rules_ = rules(css_);
  }
  std::string css_;
  std::vector<Rule> rules_;
};

TEST_F(BrandCss, TwoWoff2FacesLimitedToUzbek) {
  std::vector<std::string> faces;
  const std::map<std::string, std::string> weights = {{"\"Tolvi Sans\"", "400 700"},
                                                      {"\"Tolvi Serif\"", "400 600"}};
  for (const Rule& r : rules_) {
    if (r.prelude != "@font-face") continue;
    auto d = declarations(r.body);
    std::string family = d["font-family"];
    faces.push_back(family);
    SCOPED_TRACE(family);
    auto w = weights.find(family);
    ASSERT_NE(w, weights.end());
    EXPECT_EQ(d["font-weight"], w->second);
    EXPECT_EQ(d["unicode-range"], kRange);
    // "wOF2" is the WOFF2 signature; d09GMg is its Base64 form.
    const std::string head = "url(data:font/woff2;base64,d09GMg";
    const std::string& src = d["src"];
    EXPECT_EQ(src.substr(0, head.size()), head);
    EXPECT_TRUE(src.ends_with(") format(\"woff2\")")) << src.substr(src.find(')'));
    size_t b64 = src.find(',') + 1, end = src.find(')');
    EXPECT_GT(end - b64, 10000u) << "font data suspiciously small";
    EXPECT_EQ((end - b64) % 4, 0u) << "Base64 not padded";
    EXPECT_EQ(src.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=", b64),
              end);
  }
  EXPECT_EQ(faces, (std::vector<std::string>{"\"Tolvi Sans\"", "\"Tolvi Serif\""}));
}

TEST_F(BrandCss, LightTokensThenDarkSetForBothSelectors) {
  // Order: the faces, :root, then the dark set (system preference, then the
  // pinned theme).
  std::vector<std::string> preludes;
  for (const Rule& r : rules_) preludes.push_back(r.prelude);
  EXPECT_EQ(preludes, (std::vector<std::string>{"@font-face", "@font-face", ":root",
                                                "@media (prefers-color-scheme: dark)",
                                                "[data-theme=dark]"}));
  ASSERT_EQ(rules_.size(), 5u);

  auto light = declarations(rules_[2].body);
  const std::string ui = light["--ui-font"];
  EXPECT_EQ(ui.rfind("\"Tolvi Sans\", ", 0), 0u) << ui;
  EXPECT_NE(ui.find("-apple-system"), std::string::npos) << ui;
  light.erase("--ui-font");

  auto inner = rules(rules_[3].body);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].prelude, ":root:not([data-theme])");
  auto system = declarations(inner[0].body);
  auto pinned = declarations(rules_[4].body);

  // The sheet's own highlight colour, one for each theme.
  const std::regex hex("#[0-9a-f]{6}");
  EXPECT_TRUE(std::regex_match(light["--hl"], hex)) << light["--hl"];
  EXPECT_TRUE(std::regex_match(pinned["--hl"], hex)) << pinned["--hl"];
  EXPECT_EQ(system["--hl"], pinned["--hl"]);
  EXPECT_NE(light["--hl"], pinned["--hl"]);
  for (auto* set : {&light, &system, &pinned}) set->erase("--hl");

  // The window lays the sheet over the page's own palette: the other colours
  // are the page's, or the window would look other than the page alone.
  const Palette page = pagePalette();
  auto want = kTokens;
  want.insert(page.light.begin(), page.light.end());
  EXPECT_EQ(light, want);
  EXPECT_EQ(system, page.dark);
  EXPECT_EQ(pinned, page.dark);
}

}  // namespace
}  // namespace tolvi
