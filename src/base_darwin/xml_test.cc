#include "base/xml.h"

#include <gtest/gtest.h>

namespace tolvi {
namespace {

// Expat takes a DOCTYPE that declares no entity, and loads no external subset.
TEST(ReadXmlDarwin, DoctypeWithoutEntitiesRead) {
  XmlHandler ignore;
  for (const char* doc : {"<!DOCTYPE a><a/>", "<!DOCTYPE a SYSTEM 'http://127.0.0.1:1/a.dtd'><a/>"}) {
    SCOPED_TRACE(doc);
    auto err = readXml(doc, ignore);
    EXPECT_FALSE(err) << err->text;
  }
  auto decl = readXml("<!DOCTYPE a [<!ENTITY e 'x'>]><a/>", ignore);
  ASSERT_TRUE(decl);
  EXPECT_EQ(decl->text, "entity declaration e not allowed");
}

}  // namespace
}  // namespace tolvi
