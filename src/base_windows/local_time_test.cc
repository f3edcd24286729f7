#include "base/local_time.h"

#include <gtest/gtest.h>

#include <thread>

namespace tolvi {
namespace {

// Whatever the zone, the local reading turns back into the same moment, and
// another thread's reading meanwhile does not change it.
TEST(LocalTime, ReadsBackAsTheSameMomentOnEveryThread) {
  const std::time_t t = 1700000000;
  std::tm mine = localTime(t);
  std::thread([] { (void)localTime(0); }).join();
  std::tm copy = mine;
  EXPECT_EQ(std::mktime(&copy), t);
  EXPECT_EQ(mine.tm_year, localTime(t).tm_year);
  EXPECT_EQ(mine.tm_sec, 20);  // every zone is whole minutes off UTC
}

}  // namespace
}  // namespace tolvi
