#include "clean/restore_record.h"

#include <gtest/gtest.h>

#include "base/test_env.h"

namespace tolvi {
namespace {

TEST(RestoreRecord, WrittenLinesReadBackAndATornLastOneIsNot) {
  testing::TempDir folder;
  const std::string odd = "Library/a\nb\\c d";
  ASSERT_EQ(recordFrom(folder.path(), "Tolvimar-backup-20260101-000000"), std::nullopt);
  ASSERT_EQ(recordFill(folder.path(), {odd, {7, 42}}), std::nullopt);
  Record rec = readRecord(folder.path());
  EXPECT_TRUE(rec.present);
  EXPECT_EQ(rec.from, "Tolvimar-backup-20260101-000000");
  ASSERT_EQ(rec.fills.size(), 1u);
  EXPECT_EQ(rec.fills[0].rel, odd);
  EXPECT_EQ(rec.fills[0].id, (EntryId{7, 42}));
  EXPECT_FALSE(rec.done);
  // A run stopped while writing a line: the line does not count.
  testing::put(folder / "restored.txt", testing::slurp(folder / "restored.txt") + "done");
  EXPECT_FALSE(readRecord(folder.path()).done);
  ASSERT_EQ(recordDone(folder.path()), std::nullopt);
  EXPECT_TRUE(readRecord(folder.path()).done);
}

TEST(RestoreRecord, LinesNamingNoPlaceBelowHomeAreNotUnderstood) {
  testing::TempDir folder;
  const std::vector<std::string> bad = {"fill 1 2 ../escape", "fill 1 2 /etc/hosts", "fill 1 2 .Trash/x",
                                        "fill x 2 Library/a", "fill 1 2", "from ../elsewhere",
                                        "Library/a line of an older kind"};
  std::string text;
  for (const auto& l : bad) text += l + "\n";
  testing::put(folder / "restored.txt", text);
  Record rec = readRecord(folder.path());
  EXPECT_EQ(rec.badLines, bad);
  EXPECT_TRUE(rec.fills.empty());
  EXPECT_EQ(rec.from, "");
}

}  // namespace
}  // namespace tolvi
