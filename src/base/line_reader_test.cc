#include "base/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace tolvi {
namespace {

using Got = LineReader::Got;

struct Read {
  Got got;
  std::string line;
  bool operator==(const Read&) const = default;
};

void PrintTo(const Read& r, std::ostream* os) {
  const char* names[] = {"line", "tooLong", "end"};
  *os << names[static_cast<int>(r.got)] << " " << ::testing::PrintToString(r.line.substr(0, 40));
}

// Everything a reader gets from input sent through a pipe, in pieces as
// given, up to and including the end; each line's memory is checked on the way.
std::vector<Read> readAll(const std::vector<std::string>& pieces) {
  int p[2];
  if (pipe(p) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  // More than a pipe holds, so written beside the reader.
  std::thread writer([&] {
    for (const auto& piece : pieces) {
      for (size_t at = 0; at < piece.size();) {
        ssize_t n = write(p[1], piece.data() + at, piece.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
    }
    close(p[1]);
  });
  LineReader in(p[0]);
  std::vector<Read> got;
  for (;;) {
    std::string line;
    Got g = in.readLine(line);
    EXPECT_LE(line.capacity(), 2 * LineReader::kMaxLine) << "a long line was held whole";
    got.push_back({g, line});
    if (g == Got::end || got.size() > 10) break;
  }
  writer.join();
  close(p[0]);
  return got;
}

TEST(LineReader, KeepsLinesUpToTheCapAndDropsLongerOnesWhole) {
  const size_t max = LineReader::kMaxLine;
  const std::string big(8 << 20, 'x');  // far beyond the reader's buffer and the cap
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<Read> want;
  } cases[] = {
      {"lines and a last one without its end", {"1\n  3 \nq"}, {{Got::line, "1\n"}, {Got::line, "  3 \n"}, {Got::line, "q"}, {Got::end, ""}}},
      {"nothing at all", {}, {{Got::end, ""}}},
      {"a line of the cap exactly", {std::string(max - 1, 'a') + "\n2\n"},
       {{Got::line, std::string(max - 1, 'a') + "\n"}, {Got::line, "2\n"}, {Got::end, ""}}},
      {"one byte over the cap", {std::string(max, 'a') + "\n2\n"}, {{Got::tooLong, ""}, {Got::line, "2\n"}, {Got::end, ""}}},
      {"megabytes, then answers typed ahead", {"1\n" + big, big + "\n3\n", "0\n"},
       {{Got::line, "1\n"}, {Got::tooLong, ""}, {Got::line, "3\n"}, {Got::line, "0\n"}, {Got::end, ""}}},
      {"megabytes up to the end of input", {big}, {{Got::tooLong, ""}, {Got::end, ""}}},
      // A line that starts like a choice is still dropped as a whole.
      {"a choice followed by megabytes", {"3" + big + "\n"}, {{Got::tooLong, ""}, {Got::end, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAll(c.pieces), c.want);
  }
}

}  // namespace
}  // namespace tolvi
