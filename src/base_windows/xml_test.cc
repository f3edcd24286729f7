#include "base/xml.h"

#include <gtest/gtest.h>

namespace tolvi {
namespace {

// XmlLite reads with DTDs prohibited: any DOCTYPE is refused, entities or not.
TEST(ReadXmlWindows, AnyDoctypeRefused) {
  XmlHandler ignore;
  for (const char* doc : {"<!DOCTYPE a><a/>", "<?xml version='1.0'?>\n<!DOCTYPE a SYSTEM 'a.dtd'><a/>"}) {
    SCOPED_TRACE(doc);
    auto err = readXml(doc, ignore);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, "DOCTYPE not allowed");
    EXPECT_FALSE(err->stopped);
  }
}

}  // namespace
}  // namespace tolvi
