/*
 * Runs parseManifest over three tables: documents it must accept, documents whose Id it must
 * refuse, and documents it must refuse before their Id matters. Most inputs come from doc(), which
 * wraps an Id text in a minimal manifest, and the rest are written out by hand to vary the root or
 * the nesting. Both refusal tables expect ErrKind::badPackage, and the message tells the two
 * apart: it starts with "Id " just for a bad Id.
 */
#include "core/manifest.h"

#include <gtest/gtest.h>

namespace tolvi {
namespace {

// In the 8-4-4-4-12 form with 32 hexadecimal digits. The refused spellings are this value with one
// thing changed, so each row tests a single rule.
constexpr char kGuid[] = "56f2602a-80d0-4c59-a2ca-293c167b23cf";

// An Office manifest with the given Id text and optional extra children.
std::string doc(const std::string& id, const std::string& more = "<Version>1.3.1.0</Version>") {
  // The id goes in unescaped, so a row can pass markup such as CDATA or an entity reference and
  // have the parser see it as such.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<OfficeApp xmlns=\"http://schemas.microsoft.com/office/appforoffice/1.1\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"TaskPaneApp\">\n"
         "  <Id>" + id + "</Id>\n  " + more + "\n</OfficeApp>\n";
}

TEST(ParseManifest, Accepted) {
  struct Case {
    const char* name;
    std::string xml;
    // Both are compared exactly: the Id keeps its letter case but loses surrounding blanks, and a
    // missing Version is the empty string.
    std::string id, version;
  } cases[] = {
      {"plain", doc(kGuid), kGuid, "1.3.1.0"},
      {"blanks and line breaks around", doc(std::string("\n\t  ") + kGuid + "  \r\n"), kGuid, "1.3.1.0"},
      {"no-break space around", doc(std::string("\u00a0") + kGuid + "\u3000"), kGuid, "1.3.1.0"},
      {"upper case", doc("56F2602A-80D0-4C59-A2CA-293C167B23CF"), "56F2602A-80D0-4C59-A2CA-293C167B23CF",
       "1.3.1.0"},
      {"mixed case", doc("56f2602A-80d0-4C59-a2CA-293c167B23cf"), "56f2602A-80d0-4C59-a2CA-293c167B23cf",
       "1.3.1.0"},
      {"no Version", doc(kGuid, ""), kGuid, ""},
      {"Version trimmed", doc(kGuid, "<Version> 2.0 </Version>"), kGuid, "2.0"},
      {"Id in CDATA", doc(std::string("<![CDATA[") + kGuid + "]]>"), kGuid, "1.3.1.0"},
      {"no namespace", std::string("<OfficeApp><Id>") + kGuid + "</Id></OfficeApp>", kGuid, ""},
      {"prefixed, other namespace",
       std::string("<o:OfficeApp xmlns:o='urn:other'><o:Id>") + kGuid + "</o:Id><o:Version>7</o:Version></o:OfficeApp>",
       kGuid, "7"},
  };
  for (const auto& c : cases) {
    auto m = parseManifest(c.xml);
    // ASSERT rather than EXPECT, because the lines below dereference m, which holds no value after
    // a refusal.
    ASSERT_TRUE(m) << c.name << ": " << m.error().text;
    EXPECT_EQ(m->id, c.id) << c.name;
    EXPECT_EQ(m->version, c.version) << c.name;
  }
}

TEST(ParseManifest, RefusedId) {
  struct Case {
    const char* name;
    std::string xml;
    // The whole message, with the offending value quoted and escaped. The input a&quot;b, tab, c
    // is decoded first and then shown as "a\"b\tc"; a missing Id shows as "".
    std::string error;
  } cases[] = {
      {"braces", doc(std::string("{") + kGuid + "}"), std::string("Id \"{") + kGuid + "}\""},
      {"blank inside", doc("56f2602a-80d0-4c59-a2ca -293c167b23cf"),
       "Id \"56f2602a-80d0-4c59-a2ca -293c167b23cf\""},
      {"31 digits", doc("56f2602a-80d0-4c59-a2ca-293c167b23c"), "Id \"56f2602a-80d0-4c59-a2ca-293c167b23c\""},
      {"33 digits", doc("56f2602a-80d0-4c59-a2ca-293c167b23cf0"),
       "Id \"56f2602a-80d0-4c59-a2ca-293c167b23cf0\""},
      {"no hyphens", doc("56f2602a80d04c59a2ca293c167b23cf"), "Id \"56f2602a80d04c59a2ca293c167b23cf\""},
      {"not hexadecimal", doc("56f2602g-80d0-4c59-a2ca-293c167b23cf"),
       "Id \"56f2602g-80d0-4c59-a2ca-293c167b23cf\""},
      {"quote and tab escaped", doc("a&quot;b\tc"), "Id \"a\\\"b\\tc\""},
      {"missing", "<OfficeApp><Version>1</Version></OfficeApp>", "Id \"\""},
      {"Id below another child does not count",
       std::string("<OfficeApp><Meta><Id>") + kGuid + "</Id></Meta></OfficeApp>", "Id \"\""},
      {"Id's own text only", std::string("<OfficeApp><Id>x<b>") + kGuid + "</b></Id></OfficeApp>", "Id \"x\""},
  };
  for (const auto& c : cases) {
    auto m = parseManifest(c.xml);
    ASSERT_FALSE(m) << c.name;
    EXPECT_EQ(m.error().text, c.error) << c.name;
    EXPECT_EQ(m.error().kind, ErrKind::badPackage) << c.name;
  }
}

TEST(ParseManifest, RefusedDocument) {
  // Nested entities: lol1 is ten times lol, lol2 ten times lol1, and so on. Fully expanded, lol9
  // would be 10^9 copies of a three-byte text, about 3 GB, so this row also shows that the parser
  // does not expand it.
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE OfficeApp [\n <!ENTITY lol \"lol\">\n";
  for (int i = 1; i <= 9; i++) {
    // The first level refers to the plain "lol"; level 2 refers to lol1, level 9 to lol8.
    std::string prev = i == 1 ? "lol" : "lol" + std::to_string(i - 1);
    laughs += " <!ENTITY lol" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; k++) laughs += "&" + prev + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n<OfficeApp><Id>&lol9;</Id></OfficeApp>\n";

  // No expected text here, since the wording may come from the XML parser. The unclosed row cuts
  // the last five characters, which leaves the end tag as "</Office".
  struct Case {
    const char* name;
    std::string xml;
  } cases[] = {
      {"empty", ""},
      {"not XML", "{\"Id\": \"x\"}"},
      {"unclosed", doc(kGuid).substr(0, doc(kGuid).size() - 5)},
      {"mismatched tags", std::string("<OfficeApp><Id>") + kGuid + "</Version></OfficeApp>"},
      {"foreign root with a good Id", std::string("<Manifest><Id>") + kGuid + "</Id></Manifest>"},
      {"OfficeApp not the root", std::string("<R><OfficeApp><Id>") + kGuid + "</Id></OfficeApp></R>"},
      {"undefined entity", doc("&guid;")},
      {"internal entity", std::string("<!DOCTYPE OfficeApp [<!ENTITY g \"") + kGuid + "\">]>" + doc("&g;")},
      {"billion laughs", laughs},
  };
  for (const auto& c : cases) {
    auto m = parseManifest(c.xml);
    ASSERT_FALSE(m) << c.name;
    EXPECT_EQ(m.error().kind, ErrKind::badPackage) << c.name;
    EXPECT_FALSE(m.error().text.empty()) << c.name;
    // rfind with position 0 can match just at the start, so this is a "does not start with" check.
    // It proves the document itself was refused, not its Id.
    EXPECT_NE(m.error().text.rfind("Id ", 0), 0u) << c.name << ": " << m.error().text;
  }
}

}  // namespace
}  // namespace tolvi
