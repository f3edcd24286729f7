/*
 * Runs the package checks over small tables of names and manifest texts. The long and deep inputs
 * are built from the constants in package_limits.h, so they move with the limits.
 */
#include "components/package_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/package_limits.h"

namespace tolvi {
namespace {

TEST(PackageCheck, NamesThatLeaveTheFolder) {
  for (const char* name : {"..", "../x", "/x", "a\\b", "c:x"}) EXPECT_TRUE(escapes(name)) << name;
  // Two dots matter only as the whole first part, not as the start or end of a longer one.
  for (const char* name : {"..x", "a/..b", "a/b", "x.."}) EXPECT_FALSE(escapes(name)) << name;
}

TEST(PackageCheck, NamesTooLongOrTooDeep) {
  const std::string part(pkglimits::kMaxNamePart, 'p');
  std::string deep = "a";
  // Starts at 1 because "a" is already one part, so deep has exactly kMaxDepth parts and one more
  // "/a" crosses the limit.
  for (size_t i = 1; i < pkglimits::kMaxDepth; i++) deep += "/a";
  const struct {
    std::string stored, normalised, want;
  } cases[] = {
      {"a/b", "a/b", ""},
      {part, part, ""},
      {part + "p", part + "p", "name part too long"},
      {std::string(pkglimits::kMaxNameBytes + 1, '/'), "x", "name too long"},  // as stored, not as normalised
      {deep, deep, ""},
      {deep + "/a", deep + "/a", "name too deep"},
  };
  // The normalised length tells the rows apart in a failure: 3, 200, 201, 1, 63 and 65 with the
  // present limits.
  for (const auto& c : cases) EXPECT_EQ(nameTooBig(c.stored, c.normalised), c.want) << c.normalised.size();
}

// Names one file system may take for the same file clash; what cannot be
// compared without Unicode's tables clashes when in doubt.
TEST(PackageCheck, NameClashes) {
  // added[i] is what add returns for names[i], so the order of the names matters.
  const struct {
    std::vector<std::string> names;
    std::vector<bool> added;
  } cases[] = {
      {{"a.js", "b.js", "dir/a.js"}, {true, true, true}},
      {{"a.js", "A.JS"}, {true, false}},
      {{"dir/a", "DIR/A"}, {true, false}},
      {{"ab.js", "é.js"}, {true, false}},   // the same digits and punctuation
      {{"é.js", "b.js"}, {true, false}},    // in either order
      {{"x1.js", "ü2.js"}, {true, true}},   // told apart by a digit
  };
  for (const auto& c : cases) {
    // A new object for each row, because names such as a.js come back in several rows.
    NameClashes clashes;
    std::vector<bool> got;
    for (const auto& n : c.names) got.push_back(clashes.add(n));
    EXPECT_EQ(got, c.added) << ::testing::PrintToString(c.names);
  }
}

TEST(PackageCheck, ManifestNestingCountsOutsideStringsOnly) {
  EXPECT_TRUE(nestedTooDeep("[[1]]", 1));
  EXPECT_FALSE(nestedTooDeep("[[1]]", 2));
  // The outer array uses up the limit of 1. If the escaped quote ended the second string, the
  // brackets after it would count and the result would be true.
  EXPECT_FALSE(nestedTooDeep(R"(["[[[", "\"[[["])", 1));
  EXPECT_FALSE(nestedTooDeep("]]]][", 1));  // closing more than was opened does not bank depth
}

TEST(PackageCheck, ManifestFields) {
  auto m = decodeManifest(R"({"name": "n", "version": "1.2", "manifest_version": 3, "other": [1]})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, "n");
  EXPECT_EQ(m->version, "1.2");
  EXPECT_EQ(m->manifestVersion, 3);
  auto empty = decodeManifest("null");
  // Stops the test here on nullopt, before the optional is dereferenced.
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->manifestVersion, 0);
  const std::string tooDeep(pkglimits::kMaxJsonDepth + 1, '[');
  // In turn: an integer above LLONG_MAX, a fraction, a name that is not a string, a root that is
  // not an object, cut-off text and one level too many.
  for (const std::string& bad : {std::string(R"({"manifest_version": 18446744073709551615})"),
                                 std::string(R"({"manifest_version": 2.5})"), std::string(R"({"name": 1})"),
                                 std::string("[]"), std::string("{"), tooDeep})
    EXPECT_FALSE(decodeManifest(bad)) << bad;
}

}  // namespace
}  // namespace tolvi
