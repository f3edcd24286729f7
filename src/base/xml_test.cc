/*
 * Runs whole documents through readXml and compares what comes out. Recorder turns the events into
 * lines of text, so a test of accepted input compares one list with another. For refused input the
 * tests look at the XmlError instead, and at its line only in rows that name one.
 */
#include "base/xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvi {
namespace {

// Gives "{urn:d}r" for a name in a namespace and plain "m" for one in none.
std::string name(XmlName n) {
  return n.space.empty() ? std::string(n.local) : "{" + std::string(n.space) + "}" + std::string(n.local);
}

// Every event as one line; pieces of one run of text joined.
struct Recorder : XmlHandler {
  std::vector<std::string> events;
  std::string stopAt;  // the local name whose start stops the reading

  std::string start(XmlName n, std::span<const XmlAttr> attrs) override {
    std::string e = "start " + name(n);
    for (const XmlAttr& a : attrs) e += " " + name(a.name) + "=" + std::string(a.value);
    events.push_back(e);
    // The event is recorded before this answer, so the start that stops the reading is in the list
    // too.
    return n.local == stopAt ? "stopped at " + stopAt : "";
  }
  std::string end(XmlName n) override {
    events.push_back("end " + name(n));
    return {};
  }
  std::string text(std::string_view chars) override {
    // A reader may split a run of text anywhere; joining the pieces makes the list the same for
    // every split.
    if (!events.empty() && events.back().starts_with("text "))
      events.back() += chars;
    else
      events.push_back("text " + std::string(chars));
    return {};
  }
};

TEST(ReadXml, EventsWithNamespaces) {
  // The default namespace covers elements but not the bare attribute a, and xmlns="" takes n and
  // its child m out of it again. The comment and the line feed outside the root give no event. The
  // references, the line end and the CDATA section in e run together into one text.
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- before the root -->\n"
      "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" a=\"1\" p:b=\"x &amp; y\">"
      "<p:c/>"
      "<e>one &lt;two&gt;\r\n<![CDATA[<three>]]></e>"
      "<\xD0\xB6 \xC3\xBC=\"\xC3\xA4\">\xE2\x80\x94</\xD0\xB6>"
      "<n xmlns=\"\"><m/></n>"
      "</r>\n";
  Recorder rec;
  auto err = readXml(doc, rec);
  ASSERT_FALSE(err) << err->text;
  const std::vector<std::string> want = {
      "start {urn:d}r a=1 {urn:p}b=x & y",  // no namespace declarations among the attributes
      "start {urn:p}c",
      "end {urn:p}c",
      "start {urn:d}e",
      "text one <two>\n<three>",
      "end {urn:d}e",
      "start {urn:d}\xD0\xB6 \xC3\xBC=\xC3\xA4",
      "text \xE2\x80\x94",
      "end {urn:d}\xD0\xB6",
      "start n",
      "start m",
      "end m",
      "end n",
      "end {urn:d}r",
  };
  EXPECT_EQ(rec.events, want);
}

TEST(ReadXml, Utf16WithByteOrderMark) {
  std::string doc = "\xFF\xFE";
  for (char16_t c : std::u16string(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"\u00fc\">\u0436</a>")) {
    // Low byte first, as the mark FF FE announces: U+0436 goes in as 36 04.
    doc += static_cast<char>(c & 0xff);
    doc += static_cast<char>(c >> 8);
  }
  Recorder rec;
  auto err = readXml(doc, rec);
  ASSERT_FALSE(err) << err->text;
  EXPECT_EQ(rec.events, (std::vector<std::string>{"start a b=\xC3\xBC", "text \xD0\xB6", "end a"}));
}

TEST(ReadXml, HandlerStopsTheReading) {
  Recorder rec;
  rec.stopAt = "b";
  auto err = readXml("<a>\n  <b/><c/></a>", rec);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err->stopped);
  EXPECT_EQ(err->text, "stopped at b");
  EXPECT_EQ(err->line, 2);
  // Neither the end of b nor anything of c is there: no event follows the answer that stopped the
  // reading.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"start a", "text \n  ", "start b"}));
}

// Both readers; what each makes of a DOCTYPE without entities is in its part's test.
TEST(ReadXml, MalformedAndEntityDeclarationsRefused) {
  // Expanded, the text would be only 24 characters, 8 times "lol": the declarations are what is
  // refused, not the size.
  std::string laughs = "<!DOCTYPE r [<!ENTITY l \"lol\"><!ENTITY l2 \"&l;&l;&l;&l;&l;&l;&l;&l;\">]><r>&l2;</r>";
  const struct {
    const char* what;
    std::string doc;
    long line;  // 0: any
  } cases[] = {
      {"empty", "", 0},
      {"white space only", " \n ", 0},
      // Wine's XmlLite would crash on the first: refused before it sees them.
      {"only a declaration", "<?xml version=\"1.0\"?>", 1},
      {"a declaration and a comment", "<?xml version=\"1.0\"?>\n<!-- x -->\n", 3},
      {"an unclosed declaration", "<?xml version=\"1.0\"", 0},
      {"unclosed element", "<a><b></b>", 0},
      {"mismatched tags", "<a>\n<b></c></a>", 2},
      {"two roots", "<a/><b/>", 0},
      {"text after the root", "<a/>junk", 0},
      {"undefined entity", "<a>&nope;</a>", 0},
      {"unbound prefix", "<p:a/>", 0},
      {"duplicate attribute", "<a x='1' x='2'/>", 0},
      {"entity declarations", laughs, 1},
      {"not UTF-8", "<a>\xFF</a>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder rec;
    auto err = readXml(c.doc, rec);
    // Without an error there is nothing to dereference below; going on to the next row keeps the
    // rest of the table tested.
    if (!err) {
      ADD_FAILURE() << "accepted";
      continue;
    }
    EXPECT_FALSE(err->stopped);
    EXPECT_FALSE(err->text.empty());
    EXPECT_GE(err->line, 1) << err->text;
    if (c.line) {
      EXPECT_EQ(err->line, c.line) << err->text;
    }
  }
}

}  // namespace
}  // namespace tolvi
