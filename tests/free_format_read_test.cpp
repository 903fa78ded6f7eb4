/*
 * Checks how a list of typed items is filled from blank- and comma-separated text records, and
 * which outcome the read reports. Cases with float items go through a shared table runner, which
 * starts the items at a marker value so that an item the read left alone shows. Integer, text and
 * mixed lists are read directly. Item contents are compared after some failed reads too, since
 * what was stored before the failure stays.
 */
#include "core/free_format_read.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fixed_text.h"
#include "core/record_io.h"

namespace kavit {
namespace {

// Comparing words instead of enumerators makes a failed expectation print the outcome by name.
std::string_view name(IoOutcome outcome) {
  switch (outcome) {
    case IoOutcome::done:
      return "done";
    case IoOutcome::endOfFile:
      return "endOfFile";
    case IoOutcome::conversionError:
      return "conversionError";
  }
  return "?";
}

constexpr float kOld = -1.0f;  // what an item held before the read

// The length of values also sets how many items the list has: {1, 2} with the record "1 2 3 4"
// reads two items.
struct RealsCase {
  std::vector<std::string> records;
  std::vector<float> values;  // after the read; kOld where the item kept its contents
  IoOutcome outcome = IoOutcome::done;
};

// A case needs at least one record, since the trace takes the first. Items are compared after a
// failed outcome as well.
void expectReals(const std::vector<RealsCase>& cases) {
  for (const RealsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.records.front() << "]...");
    std::vector<float> got(c.values.size(), kOld);
    StringRecordSource source(c.records);
    EXPECT_EQ(name(FreeFormatRead(source, {std::span<float>(got)})), name(c.outcome));
    EXPECT_EQ(got, c.values);
  }
}

TEST(FreeFormatRead, SeparatorsAndRecordEnds) {
  expectReals({
      {{"1 2,3 , 4\t5"}, {1, 2, 3, 4, 5}},
      {{"  1.5  ,2.5,  "}, {1.5f, 2.5f}},
      {{"1 2", "", "  3"}, {1, 2, 3}},  // a record end acts as a blank
      {{"1,", "2"}, {1, 2}},            // a comma before a record end is only a separator
      {{"1 2 3 4"}, {1, 2}},            // the rest of the last record is ignored
  });
}

// A comma with no value since the previous comma passes over one item, even across a record end:
// "1," and ",3" put 3 in the third item. A count without a value passes over several: in "1 2*,4"
// the comma only closes the 2*, and 4 lands in the fourth item.
TEST(FreeFormatRead, NullValuesKeepPreviousContents) {
  expectReals({
      {{"1,,3"}, {1, kOld, 3}},
      {{",2,3"}, {kOld, 2, 3}},
      {{"  ,2"}, {kOld, 2}},
      {{"1, ,3"}, {1, kOld, 3}},
      {{"1,", ",3"}, {1, kOld, 3}},
      {{",,,"}, {kOld, kOld, kOld}},
      {{"2*", "3"}, {kOld, kOld, 3}},
      {{"1 2*,4"}, {1, kOld, kOld, 4}},
  });
}

TEST(FreeFormatRead, RepeatCounts) {
  expectReals({
      {{"3*7 8"}, {7, 7, 7, 8}},
      {{"2*1.5E1"}, {15, 15}},
      {{"5*1"}, {1, 1}},  // more copies than items: the rest is ignored
      {{"0*5"}, {kOld}, IoOutcome::conversionError},
      {{"99999999999*5"}, {kOld}, IoOutcome::conversionError},
  });
}

TEST(FreeFormatRead, SlashEndsTheReadAtOnce) {
  expectReals({
      {{"1 2/ 3 4"}, {1, 2, kOld, kOld}},
      {{"1/", "2"}, {1, kOld}},
      {{"/"}, {kOld}},
      {{"1 2*/"}, {1, kOld, kOld, kOld}},
      {{"1,", "/"}, {1, kOld}},
  });
}

// The exponent letter may be left out before a signed exponent: 1.5+2 is 150. Out-of-range values
// differ by direction: 1e-50 becomes 0, while 1e39, above the largest float of about 3.4e38, is an
// error.
TEST(FreeFormatRead, RealForms) {
  expectReals({
      {{"150 1.5E2 1.5d2 1.5+2 -.5 +5. 1e-50"}, {150, 150, 150, 150, -0.5f, 5, 0}},
      {{"1.5.2"}, {kOld}, IoOutcome::conversionError},
      {{"12a"}, {kOld}, IoOutcome::conversionError},
      {{"'1.5'"}, {kOld}, IoOutcome::conversionError},
      {{"1e39"}, {kOld}, IoOutcome::conversionError},
      {{"*5"}, {kOld}, IoOutcome::conversionError},
  });
}

TEST(FreeFormatRead, EndOfTheSourceBeforeAllItems) {
  expectReals({
      {{"1 2"}, {1, 2, kOld}, IoOutcome::endOfFile},
      {{"1,,"}, {1, kOld, kOld}, IoOutcome::endOfFile},
      {{"1", ""}, {1, kOld}, IoOutcome::endOfFile},
  });
  StringRecordSource empty({});
  float x = kOld;
  EXPECT_EQ(name(FreeFormatRead(empty, {x})), "endOfFile");
  // A text in memory is one record: needing another is an end of file.
  MemoryRecordSource text("1.5");
  double y = 0;
  EXPECT_EQ(name(FreeFormatRead(text, {x, y})), "endOfFile");
  EXPECT_EQ(x, 1.5f);
}

TEST(FreeFormatRead, IntegerItems) {
  std::array<std::int32_t, 3> n{};
  StringRecordSource good({"12 -3 +4"});
  EXPECT_EQ(name(FreeFormatRead(good, {std::span<std::int32_t>(n)})), "done");
  EXPECT_EQ(n, (std::array<std::int32_t, 3>{12, -3, 4}));
  // 2147483648 is one more than the largest 32-bit integer, so it must fail instead of wrapping.
  for (const std::string bad : {"1.5", "1E2", "2147483648", "'7'", "-", "x"}) {
    std::int32_t k = 0;
    StringRecordSource source({bad});
    EXPECT_EQ(name(FreeFormatRead(source, {k})), "conversionError") << bad;
  }
}

TEST(FreeFormatRead, TextItems) {
  FixedText<6> a("??????");
  FixedText<6> b("??????");
  FixedText<6> c("??????");
  FixedText<6> d("??????");
  FixedText<3> e("???");
  StringRecordSource source({R"('it''s' "a""b",word 'a b'/)", "ignored"});
  float x = 0;
  // The slash leaves x without a value and the outcome is still done. Were the read to go on, the
  // word in the second record would not convert to a number.
  EXPECT_EQ(name(FreeFormatRead(source, {a, b, c, d, x})), "done");
  EXPECT_EQ(a.view(), "it's  ");
  EXPECT_EQ(b.view(), "a\"b   ");
  EXPECT_EQ(c.view(), "word  ");
  EXPECT_EQ(d.view(), "a b   ");

  StringRecordSource longer({"'abcdef' 2*xy 12.5"});
  std::array<char, 2> pair{};
  double value = 0;
  EXPECT_EQ(name(FreeFormatRead(longer, {e, std::span<char>(pair), a, value})), "done");
  EXPECT_EQ(e.view(), "abc");  // cut to the field
  EXPECT_EQ(std::string_view(pair.data(), pair.size()), "xy");
  EXPECT_EQ(a.view(), "xy    ");
  EXPECT_EQ(value, 12.5);

  // In the last text the doubled quote stands for one quote character, so the closing quote is
  // missing there too.
  for (const std::string bad : {"'open", "'closed'x", "\"a\"\""}) {
    StringRecordSource source2({bad});
    EXPECT_EQ(name(FreeFormatRead(source2, {a})), "conversionError") << bad;
  }
}

TEST(FreeFormatRead, MixedItemsAndRuns) {
  std::int32_t count = 0;
  std::array<float, 3> reals{};
  double step = 0;
  FixedText<4> tag;
  StringRecordSource source({"3, 1 2", "3 0.05 ok"});
  EXPECT_EQ(name(FreeFormatRead(source, {count, std::span<float>(reals), step, tag})), "done");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(reals, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(step, 0.05);
  EXPECT_EQ(tag.view(), "ok  ");

  // An empty list reads one record and ignores it.
  StringRecordSource lines({"skipped", "7"});
  EXPECT_EQ(name(FreeFormatRead(lines, {})), "done");
  EXPECT_EQ(name(FreeFormatRead(lines, {count})), "done");
  EXPECT_EQ(count, 7);
}

}  // namespace
}  // namespace kavit
