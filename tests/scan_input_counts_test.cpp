/*
 * Runs small readings over a temporary file and checks how the input object reports where it
 * stopped. Each row pairs file lines with a callable that drives the input; the loop writes and
 * opens the file, runs the callable, then compares status, record count and error line. The rows
 * share one session and pattern, so the loop resets the error line and closes the channel each
 * time round.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/support/scan_input.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

using test::CrLf;
using test::TempDir;
using test::TestSession;
using test::WriteFile;

// How far a reading got: the records read whole, its status, and the line a read error names.
TEST(ScanInputCounts, RecordsReadLeaveOutTheRecordThatCouldNotBeRead) {
  const RecordFormat number("(I5)");
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::function<void(ScanInput&)> reading;
    ConversionStatus status;
    std::int32_t recordsRead;
    std::int32_t errorLine;  // -1: left as it was
  };
  // The returned callable outlives this call, so the count is captured by copy; the format lives
  // until the test ends and can be held by reference.
  const auto readNumbers = [&number](int count) {
    return [&number, count](ScanInput& input) {
      std::int32_t value = 0;
      for (int i = 0; i < count; ++i) {
        if (!input.read(number, {value})) return;
      }
    };
  };
  const auto readToEnd = [](ScanInput& input) {
    std::string_view line;
    // Meeting the end here stops the loop without a failure, whereas a formatted read past the end
    // gives unexpectedEnd.
    while (input.readLineOrEnd(line)) {
    }
  };
  const auto readFreeThree = [](ScanInput& input) {
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    // The list may draw on several records: "1 2" and "3" satisfy it, so the record "4" stays
    // unread and the count is 2.
    input.readFree({a, b, c});
  };
  // A line taken whole, then a reader's own verdict on it.
  const auto judgeLine = [](std::function<void(ScanInput&)> verdict) {
    return [verdict](ScanInput& input) {
      std::string_view line;
      if (input.readLine(line)) verdict(input);
    };
  };
  using S = ConversionStatus;
  // clang-format off
  const std::vector<Case> cases{
      {"every record read", {"1", "2"}, readNumbers(2), S::success, 2, -1},
      {"a record that does not convert", {"1", "x", "3"}, readNumbers(3), S::conversionError, 1, 1},
      {"the file ends", {"1"}, readNumbers(2), S::unexpectedEnd, 1, -1},
      {"an empty file", {}, readNumbers(1), S::unexpectedEnd, 0, -1},
      {"lines to the end of the file", {"a", "b", "c"}, readToEnd, S::success, 3, -1},
      {"no line before the end", {}, readToEnd, S::success, 0, -1},
      {"free-format values over two records", {"1 2", "3", "4"}, readFreeThree, S::success, 2, -1},
      {"free-format values failing in their second record", {"1 2", "x"}, readFreeThree,
       S::conversionError, 1, 1},
      {"a line that holds no number, by the reader's own rule", {"a", "b"},
       judgeLine([](ScanInput& input) { input.fail(S::conversionError); }),
       S::conversionError, 0, 0},
      {"a line of the format's own reckoning", {"a", "b"},
       judgeLine([](ScanInput& input) { input.failAt(S::conversionError, 7); }),
       S::conversionError, 1, 7},
      {"a line read whole, and too many points", {"a", "b"},
       judgeLine([](ScanInput& input) { input.fail(S::tooManyPoints); }),
       S::tooManyPoints, 1, -1},
  };
  // clang-format on
  TempDir dir;
  TestSession t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.file("in"), CrLf(c.lines));
    ASSERT_TRUE(t.session->inputChannel.openForReading(dir.file("in")));
    // Error lines count from 0, so 0 is a real answer and -1 shows that nothing was written.
    t.pattern().errorLine = -1;
    ScanInput input(*t.session);
    c.reading(input);
    t.session->inputChannel.close();
    EXPECT_EQ(input.status(), c.status);
    EXPECT_EQ(input.recordsRead(), c.recordsRead);
    EXPECT_EQ(t.pattern().errorLine, c.errorLine);
  }
}

}  // namespace
}  // namespace kavit
