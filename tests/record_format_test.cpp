/*
 * Checks how a layout such as (I5, F8.3) turns values into fixed columns and columns back into
 * values, down to the exact characters, stored numbers and outcome. Table rows go through small
 * helpers that build a new RecordFormat, and a new sink, source or target, for each row, so those
 * rows do not depend on each other. Tests written out step by step instead share one text, source
 * or target across several calls, and there the order matters, because each call starts from what
 * the last one left. Failures are checked together with what had already been written or read
 * before them. The last tests look at the parsed items themselves and at the layouts the parser
 * must refuse.
 */
#include "core/record_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/fixed_text.h"
#include "core/record_io.h"

namespace kavit {
namespace {

// Outcomes are compared by name so that a failed expectation prints a word and not a bare
// enumerator value. The "?" is reached only by a value outside the three enumerators.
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

// Every record followed by '|', so that trailing blanks show.
std::string joined(const std::vector<std::string>& records) {
  // The separator also tells no records from one empty record: an empty list gives "", a single
  // empty record gives "|".
  std::string text;
  for (const std::string& record : records) text += record + '|';
  return text;
}

// One constant is a float and the other a double, so the non-finite cases exercise both widths.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------------------------
// Writing

struct WriteCase {
  // The default outcome lets a row leave it out when the write should succeed. A row that expects
  // an error still gives records, which are then the ones put before the error.
  std::string_view layout;
  std::vector<WriteItem> values;
  std::string_view records;  // each record followed by '|'
  IoOutcome outcome = IoOutcome::done;
};

void expectWrites(const std::vector<WriteCase>& cases, bool refuseOverflow = false) {
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout << " -> " << c.records);
    StringRecordSink sink;
    // The flag belongs to the sink, not to the layout, so the same layout can be tried with
    // asterisks allowed and with overflow refused. It has to be set before the write.
    sink.refuseOverflow = refuseOverflow;
    EXPECT_EQ(name(RecordFormat(c.layout).write(sink, c.values)), name(c.outcome));
    // Compared even when the write failed: this pins down that finished records stay in the sink
    // and that the unfinished one is not put.
    EXPECT_EQ(joined(sink.records), c.records);
  }
}

// In Iw.m the m is the least number of digits and the sign comes on top of it: -7 in I6.4 is
// -0007, five characters after one blank, while I4.4 has no column for the sign and fills with
// asterisks. The smallest 32-bit integer needs eleven columns, so I11 holds it and I10 does not.
TEST(RecordFormatWrite, Integers) {
  expectWrites({
      {"(I5)", {42}, "   42|"},
      {"(I5)", {100000}, "*****|"},
      {"(I5)", {99999}, "99999|"},
      {"(I3)", {-99}, "-99|"},
      {"(I3)", {-100}, "***|"},
      {"(I2.2)", {5}, "05|"},
      {"(I6.4)", {-7}, " -0007|"},
      {"(I4.4)", {-7}, "****|"},
      {"(I3.0)", {0}, "   |"},  // with no digits asked for, a zero shows none
      {"(I3.1)", {0}, "  0|"},
      {"(I11)", {std::numeric_limits<std::int32_t>::min()}, "-2147483648|"},
      {"(I10)", {std::numeric_limits<std::int32_t>::min()}, "**********|"},
  });
}

// The point and the decimals count towards the width: 1000.0 with three decimals is 1000.000,
// eight characters, one too many for F7.3. The literal 16777217.0f is already 16777216 before any
// formatting, since a float cannot hold 2^24 + 1.
TEST(RecordFormatWrite, RealsRoundExactStoredValueTiesToEven) {
  expectWrites({
      {"(F8.0)", {123.0}, "    123.|"},
      {"(F8.3)", {10000.0}, "********|"},
      {"(F9.3)", {10000.0}, "10000.000|"},
      {"(F7.3)", {1000.0}, "*******|"},
      {"(F7.5)", {1.54056f}, "1.54056|"},
      {"(F7.5)", {10.0}, "*******|"},
      // Exact halves go to the even digit; 0.375 and 2.5 are exact in binary.
      {"(F5.2)", {0.125}, " 0.12|"},
      {"(F5.2)", {0.375}, " 0.38|"},
      {"(F3.0)", {2.5}, " 2.|"},
      {"(F3.0)", {3.5}, " 4.|"},
      {"(F5.2)", {-0.125}, "-0.12|"},
      // 2.675 is stored just below the half, so it rounds down.
      {"(F5.2)", {2.675}, " 2.67|"},
      // A float is written from its own exact value, not from a decimal near it.
      {"(F12.9)", {0.1f}, " 0.100000001|"},
      {"(F12.9)", {0.1}, " 0.100000000|"},
      {"(F10.1)", {16777217.0f}, "16777216.0|"},
      // An integer value in a real field.
      {"(F6.1)", {42}, "  42.0|"},
      {"(F6.1)", {-42}, " -42.0|"},
  });
}

TEST(RecordFormatWrite, LeadingZeroOnlyWhenThereIsRoom) {
  expectWrites({
      {"(F8.3)", {0.0004}, "   0.000|"},
      {"(F7.5)", {0.5}, "0.50000|"},
      {"(F7.5)", {-0.5}, "-.50000|"},
      {"(F6.5)", {-0.5}, "******|"},
      {"(F4.3)", {0.5}, ".500|"},
      {"(F8.5)", {-0.5}, "-0.50000|"},
      {"(F2.0)", {0.4}, "0.|"},
      {"(F1.0)", {0.4}, ".|"},
      // 0.9996 rounds up to 1.000: no zero to leave out, so it does not fit.
      {"(F4.3)", {0.9996}, "****|"},
  });
}

// The sign depends on the rounded digits, not on the value: -0.0004 at three decimals has only
// zeros left and loses its sign, while -0.0005 becomes -0.001 and keeps it. A stored negative zero
// is also written without a sign.
TEST(RecordFormatWrite, NegativeRoundingToZeroHasNoSign) {
  expectWrites({
      {"(F8.3)", {-0.0004}, "   0.000|"},
      {"(F8.3)", {-0.0005}, "  -0.001|"},  // -0.0005 is stored just beyond the half
      {"(F4.0)", {-0.4}, "  0.|"},
      {"(F4.1)", {-0.0}, " 0.0|"},
  });
}

// The rows keep the default outcome, done: in a sink that does not refuse overflow, NaN and
// infinity fill the field with asterisks and are no error. The finite 1e300 ends the same way
// because its digits do not fit.
TEST(RecordFormatWrite, NonFiniteRealsOverflow) {
  expectWrites({
      {"(F8.2)", {kNaN}, "********|"},
      {"(F8.2)", {kInf}, "********|"},
      {"(F8.2)", {-kInf}, "********|"},
      {"(F8.1)", {1e300}, "********|"},
  });
}

// A field wider than the text puts it at the right, a narrower one keeps the leftmost characters,
// and A without a width takes the text's full length, six columns for the title. Skipped columns
// become blanks only when something is written after them in the same record, so the 2X before the
// slash leaves no trace and the 3X after it indents the 2.
TEST(RecordFormatWrite, TextsLiteralsAndSkips) {
  const FixedText<6> title("ab");
  expectWrites({
      {"(A5)", {"ab"}, "   ab|"},
      {"(A2)", {"abcd"}, "ab|"},
      {"(A)", {"abc  "}, "abc  |"},  // trailing blanks of the text are kept
      {"(A, 'x')", {title}, "ab    x|"},
      {"(A8)", {title}, "  ab    |"},
      {"('it''s', \"a\"\"b\")", {}, "it'sa\"b|"},
      {"(2X, I3)", {5}, "    5|"},
      {"(I3, 4X)", {5}, "  5|"},  // columns skipped at the end are not written
      {"(I1, 2X, 'a', 3X)", {1}, "1  a|"},
      {"(I1, 2X, /, 3X, I1)", {1, 2}, "1|   2|"},
  });
}

// After the last value the layout still runs on through literals and slashes until it meets an
// item that needs a value. So the group of three shows a second 'a' but no second number, and a
// slash at the end leaves one more, empty record.
TEST(RecordFormatWrite, FormatControlStopsAtTheNextItemNeedingAValue) {
  expectWrites({
      {"(I2, ' end')", {1}, " 1 end|"},
      {"(I2, 'x', I2, 'y')", {1}, " 1x|"},
      {"(3('a', I2))", {1}, "a 1a|"},
      {"(I1, /)", {1}, "1||"},
      {"(I1/I1)", {1, 2}, "1|2|"},
      {"(I1//I1)", {1, 2}, "1||2|"},
  });
}

// Even without values a write puts at least one record, so an empty layout or an unused I5 gives
// an empty record and not none.
TEST(RecordFormatWrite, EmptyValueListWritesTheLiteralsAsOneRecord) {
  expectWrites({
      {"('_COUNTS')", {}, "_COUNTS|"},
      {"(I5)", {}, "|"},
      {"('a', I5, 'b')", {}, "a|"},
      {"('a', /, 'b')", {}, "a|b|"},
      {"()", {}, "|"},
      {"(1X)", {}, "|"},
  });
}

TEST(RecordFormatWrite, ValuesRemainingRestartAtTheLastTopLevelGroup) {
  std::vector<float> values(25);
  std::iota(values.begin(), values.end(), 1.0f);
  StringRecordSink sink;
  // Ten fields of eight columns fill a record of 80, so the 25 values spread over records of 10,
  // 10 and 5, with the last one ending after its fifth field.
  ASSERT_EQ(name(RecordFormat("(10F8.0)").write(sink, {std::span<const float>(values)})), "done");
  ASSERT_EQ(sink.records.size(), 3u);
  EXPECT_EQ(sink.records[0].size(), 80u);
  EXPECT_EQ(sink.records[1].substr(0, 16), "     11.     12.");
  EXPECT_EQ(sink.records[2], "     21.     22.     23.     24.     25.");

  const std::array<float, 6> pairs = {1, 2, 3, 4, 5, 6};
  const std::array<std::int32_t, 5> counts = {1, 2, 3, 4, 5};
  // In the 'H' row the restart is at 2(I2), so H appears once, while T, which follows the group,
  // closes each full pass. The fifth value leaves the second I2 without a value, and the record
  // ends there, before T.
  expectWrites({
      {"(2(F3.0, F5.2))", {std::span<const float>(pairs)}, " 1. 2.00 3. 4.00| 5. 6.00|"},
      {"('H', 2(I2), 'T')", {std::span<const std::int32_t>(counts)}, "H 1 2T| 3 4T| 5|"},
      // Reversion goes to the last group at the top level, not to a group inside it.
      {"(I1, 2(I1, 2('a')))", {1, 2, 3, 4, 5, 6}, "12aa3aa|4aa5aa|6aa|"},
      {"(2I2)", {1, 2, 3, 4, 5}, " 1 2| 3 4| 5|"},
      // Runs of values mixed with single values, and an empty run that counts for nothing.
      {"(3F4.1, I3)",
       {std::span<const float>(pairs).first(2), std::span<const float>(), 7.5f, 9},
       " 1.0 2.0 7.5  9|"},
  });
}

// When values are left but the part to be repeated takes none, another pass would make no
// progress. In the last row the first pass uses 1 and puts "1x"; the restart at ('x') then has no
// item for the 2, and the error comes after that record.
TEST(RecordFormatWrite, LayoutThatWouldLoopForeverIsAnError) {
  expectWrites({
      {"('x')", {1}, "", IoOutcome::conversionError},
      {"(2X)", {1}, "", IoOutcome::conversionError},
      {"()", {1}, "", IoOutcome::conversionError},
      {"(I1, ('x'))", {1, 2}, "1x|", IoOutcome::conversionError},
  });
}

TEST(RecordFormatWrite, ValuesOfTheWrongKindAreConversionErrors) {
  expectWrites({
      {"(I5)", {1.0}, "", IoOutcome::conversionError},
      {"(I5)", {"1"}, "", IoOutcome::conversionError},
      {"(I5)", {std::span<const float>(std::array<float, 1>{1})}, "", IoOutcome::conversionError},
      {"(F5.1)", {"1"}, "", IoOutcome::conversionError},
      {"(A5)", {1}, "", IoOutcome::conversionError},
      {"(A5)", {1.0}, "", IoOutcome::conversionError},
      {"(I1, /, I1)", {1, 2.0}, "1|", IoOutcome::conversionError},
  });
}

// A data file refuses a record with a number too wide for its field; records finished before
// it in the same write have been put.
TEST(RecordFormatWrite, DataFileRefusesOverflowAfterEarlierRecords) {
  constexpr std::string_view kHeader =
      "('_STEPTIME=', F7.3, /, '_STEPSIZE=', F7.4, /, '_START=', F7.3, /, '_STEPCOUNT=', I5, /, "
      "'_COUNTS')";
  // The step count 100000 has six digits and the field is I5, so the fourth record is refused
  // after three have been put. In the (I2, I2) row the 1 fits, yet nothing is put, because the
  // record is refused as a whole. The last row fills its six columns exactly and passes.
  expectWrites({{kHeader,
                 {1.0, 0.02, 10.0, 100000},
                 "_STEPTIME=  1.000|_STEPSIZE= 0.0200|_START= 10.000|",
                 IoOutcome::conversionError},
                {"(F8.2)", {kNaN}, "", IoOutcome::conversionError},
                {"(I2, I2)", {1, 100}, "", IoOutcome::conversionError},
                {"(F6.3)", {-0.5}, "-0.500|"}},
               /*refuseOverflow=*/true);
  // A sink that does not refuse shows the asterisks and goes on.
  expectWrites({{kHeader,
                 {1.0, 0.02, 10.0, 100000},
                 "_STEPTIME=  1.000|_STEPSIZE= 0.0200|_START= 10.000|_STEPCOUNT=*****|_COUNTS|"}});
}

// The skips add up to 100 x 100 x 1000, ten million columns, though each number in the layout is
// small enough to be parsed. The literal at the end is needed: skips with nothing after them are
// not written out.
TEST(RecordFormatWrite, OverlongRecordIsRefusedNotAllocated) {
  StringRecordSink sink;
  EXPECT_EQ(name(RecordFormat("(100(100(1000X)), 'a')").write(sink, {})), "conversionError");
  EXPECT_TRUE(sink.records.empty());
}

// ---------------------------------------------------------------------------------------------
// Texts in memory

TEST(RecordFormatText, WritingFillsTheRestWithBlanks) {
  // The text starts full of other characters, so leftovers would show after a shorter record. The
  // steps share this text and each must replace all of it; the last has no values, so its empty
  // record blanks the whole text.
  FixedText<10> text("old text!!");
  EXPECT_EQ(name(RecordFormat("(F8.3)").writeText(text.span(), {1.5})), "done");
  EXPECT_EQ(text.view(), "   1.500  ");
  EXPECT_EQ(name(RecordFormat("(I10)").writeText(text.span(), {7})), "done");
  EXPECT_EQ(text.view(), "         7");
  // A text in memory shows asterisks rather than refusing.
  EXPECT_EQ(name(RecordFormat("(I3)").writeText(text.span(), {1000})), "done");
  EXPECT_EQ(text.view(), "***       ");
  EXPECT_EQ(name(RecordFormat("(I5)").writeText(text.span(), {})), "done");
  EXPECT_EQ(text.view(), "          ");
}

// The two errors leave the text in different states. An overlong record is not stored at all, so
// "abcd" stays, while with a slash the first record is already stored, blank-filled, when the
// second turns out to have no place.
TEST(RecordFormatText, OutputLongerThanTheTextOrASecondRecordIsAnError) {
  FixedText<4> text("abcd");
  EXPECT_EQ(name(RecordFormat("(I5)").writeText(text.span(), {1})), "conversionError");
  EXPECT_EQ(text.view(), "abcd");
  EXPECT_EQ(name(RecordFormat("(I1, /, I1)").writeText(text.span(), {1, 2})), "conversionError");
  EXPECT_EQ(text.view(), "1   ");
}

TEST(RecordFormatText, ReadingNeedsNoMoreThanOneRecord) {
  std::int32_t a = 0;
  std::int32_t b = 0;
  EXPECT_EQ(name(RecordFormat("(I5)").readText("   42", {a})), "done");
  EXPECT_EQ(a, 42);
  // A text in memory is a single record, so the slash asks for one that does not exist and the
  // result is an end of file, not a conversion error.
  EXPECT_EQ(name(RecordFormat("(I1, /, I1)").readText("12", {a, b})), "endOfFile");
  EXPECT_EQ(name(RecordFormat("(2I1)").readText("12345", {a, b})), "done");
  EXPECT_EQ(b, 2);
  double alpha = 0;
  // Only the first eight columns, 1.540598, belong to the field, and the point in them overrides
  // the five implied decimals. The next text has no point, so 154059 is divided by 10^5.
  EXPECT_EQ(name(RecordFormat("(F8.5)").readText("1.54059801", {alpha})), "done");
  EXPECT_EQ(alpha, 1.540598);
  EXPECT_EQ(name(RecordFormat("(F8.5)").readText("154059 ", {alpha})), "done");
  EXPECT_EQ(alpha, 1.54059);
}

// ---------------------------------------------------------------------------------------------
// Reading

struct ReadRealCase {
  std::string_view layout;
  std::string record;
  std::vector<float> values;
};

void expectRealReads(const std::vector<ReadRealCase>& cases) {
  for (const ReadRealCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout << " on [" << c.record << "]");
    // The number of expected values sets how many are read. The fill of -1 is a value no row
    // expects, so a target left untouched shows up as a difference.
    std::vector<float> got(c.values.size(), -1.0f);
    MemoryRecordSource source(c.record);
    EXPECT_EQ(name(RecordFormat(c.layout).read(source, {std::span<float>(got)})), "done");
    EXPECT_EQ(got, c.values);
  }
}

struct ReadFailCase {
  std::string_view layout;
  std::string record;
  // Usually an error, but a row can name another outcome, as the underflowing exponent does with
  // done.
  IoOutcome outcome = IoOutcome::conversionError;
};

// Reads one value of each target type that the layout's item accepts.
template <class Target>
void expectReadFails(const std::vector<ReadFailCase>& cases) {
  for (const ReadFailCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout << " on [" << c.record << "]");
    Target target{};
    EXPECT_EQ(name(RecordFormat(c.layout).readText(c.record, {target})), name(c.outcome));
  }
}

// Without a point the implied decimals apply after the blanks are dropped: " 1 2 " in F10.2 is 12,
// then 0.12. A comma ends a numeric field early and the next field starts right after it, so
// "1,2," fills two F4.0 fields and ",,7" gives two zeros before the 7. The exponent may come with
// E, D or just a sign.
TEST(RecordFormatRead, RealFieldForms) {
  expectRealReads({
      {"(F10.0)", "1.5E2", {150}},
      {"(F10.0)", "150", {150}},
      {"(F10.3)", "150", {0.15f}},
      {"(F10.3)", "150.", {150}},
      {"(F5.1)", "123", {12.3f}},
      {"(F5.1)", "-123", {-12.3f}},
      {"(F10.2)", " 1 2 ", {0.12f}},  // blanks anywhere are ignored
      {"(F12.0)", "- 1 . 5 E 2", {-150}},
      {"(F10.0)", "1.5e+2", {150}},
      {"(F10.0)", "1.5D2", {150}},
      {"(F10.0)", "1.5d-2", {0.015f}},
      {"(F10.0)", "1.5+2", {150}},
      {"(F10.0)", "1.5-2", {0.015f}},
      {"(F10.2)", "15E2", {15}},  // without a point the implied decimals hold with an exponent
      {"(F10.0)", ".5", {0.5f}},
      {"(F10.0)", "+5.", {5}},
      {"(F10.0)", "-0", {-0.0f}},
      {"(F10.3)", "", {0}},
      {"(F10.3)", "     ", {0}},
      {"(2F15.0)", "", {0, 0}},
      {"(2F15.0)", "  10.000,  123.4", {10, 123.4f}},
      {"(2F4.0)", "1,2,", {1, 2}},
      {"(3F4.0)", ",,7", {0, 0, 7}},
      {"(F3.0, F3.0)", "12345", {123, 45}},  // a short record gives blanks
      {"(F3.0)", "1.5E2", {1.5f}},           // the field ends after three columns
      {"(2X, F3.0)", "xx 12", {12}},
      {"('ab', F3.0)", "zz 12", {12}},  // a literal skips its own width
  });
}

// The range is that of the target, not of the text: 3.5E38 is read into a double but refused for a
// float. Too large is an error, too small becomes zero. The whole value decides, not the exponent
// alone: 0.000001E39 is 1e33 and fits, and a zero stays zero under a huge exponent.
TEST(RecordFormatRead, RealRangeAndExponentLimits) {
  float f = -1;
  double d = -1;
  const RecordFormat f40("(F40.0)");
  EXPECT_EQ(name(f40.readText("3.4028235E38", {f})), "done");
  EXPECT_EQ(f, std::numeric_limits<float>::max());
  EXPECT_EQ(name(f40.readText("3.5E38", {d})), "done");
  EXPECT_EQ(d, 3.5e38);
  EXPECT_EQ(name(f40.readText("1E-50", {f})), "done");
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(name(f40.readText("1E-50", {d})), "done");
  EXPECT_EQ(d, 1e-50);
  EXPECT_EQ(name(f40.readText("1E-99999999999999999", {d})), "done");
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(name(f40.readText("0E99999999999999999", {f})), "done");
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(name(f40.readText("0.000001E39", {f})), "done");
  EXPECT_EQ(f, 1e33f);
  expectReadFails<float>({
      {"(F40.0)", "3.5E38"},
      {"(F40.0)", "-3.5E38"},
      {"(F40.0)", "1E99999999999999999"},
      {"(F40.0)", "1E-99999999999999999", IoOutcome::done},
      {"(F40.0)", "1000000000000000000000000000000000000000"},
  });
  expectReadFails<double>({
      {"(F40.0)", "1E400"},
      {"(F40.0)", "1+99999999999999999999999"},
  });
}

// A float target is rounded once, from the decimal text: going through double first would
// land exactly on the half between two floats and then round to even.
TEST(RecordFormatRead, FloatIsRoundedOnceFromTheDecimalText) {
  // The text in half is 1 + 2^-24. Adding a final 1 raises it by 1e-25, far below the spacing of
  // doubles near 1, so a double would drop it, land on the tie and give 1.0 instead of the next
  // float. The 1000-column field holds the longest text here without cutting off the digit that
  // decides.
  const float above = std::nextafter(1.0f, 2.0f);         // 1 + 2^-23
  const std::string half = "1.000000059604644775390625";  // exactly between 1 and above
  float f = 0;
  const RecordFormat wide("(F1000.0)");
  EXPECT_EQ(name(wide.readText(half, {f})), "done");
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(name(wide.readText(half + "1", {f})), "done");
  EXPECT_EQ(f, above);
  // A nonzero digit far beyond the digits kept still decides the rounding.
  EXPECT_EQ(name(wide.readText(half + std::string(900, '0') + "1", {f})), "done");
  EXPECT_EQ(f, above);
  EXPECT_EQ(name(wide.readText(half + std::string(900, '0'), {f})), "done");
  EXPECT_EQ(f, 1.0f);
  // The digits after the point start with 900 zeros, so the number is 1E-901 times 1E901, exactly
  // 1. Neither factor fits a float or a double, so they have to be combined before the range is
  // judged.
  EXPECT_EQ(name(wide.readText("0." + std::string(900, '0') + "1E901", {f})), "done");
  EXPECT_EQ(f, 1.0f);
}

// Once a mantissa or an exponent has begun it needs at least one digit, and a sign or a point
// alone is no number. A tab does not count as a blank, and the words nan and inf are not read,
// although such values can be handed to a write.
TEST(RecordFormatRead, BadRealFieldsAreConversionErrors) {
  expectReadFails<float>({
      {"(F10.0)", "1.2.3"},
      {"(F10.0)", "1.5E"},
      {"(F10.0)", "1.5E+"},
      {"(F10.0)", "1.5E2.0"},
      {"(F10.0)", "E5"},
      {"(F10.0)", "-"},
      {"(F10.0)", "."},
      {"(F10.0)", "1x"},
      {"(F10.0)", "1\t2"},
      {"(F10.0)", "--1"},
      {"(F10.0)", "nan"},
      {"(F10.0)", "inf"},
  });
}

TEST(RecordFormatRead, IntegerFields) {
  std::array<std::int32_t, 3> got{};
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {"(3I4)", "  12  -3  +4"},
      {"(3I4)", " 1 2 - 3 + 4"},
  };
  for (const auto& [layout, record] : cases) {
    // Refilled for each row, so the numbers of the row before cannot make this one pass. In the
    // second row the four-column fields are " 1 2", " - 3" and " + 4", and the blanks inside them
    // are ignored.
    got.fill(99);
    EXPECT_EQ(name(RecordFormat(layout).readText(record, {std::span<std::int32_t>(got)})), "done");
    EXPECT_EQ(got, (std::array<std::int32_t, 3>{12, -3, 4})) << record;
  }
  std::int32_t n = 0;
  EXPECT_EQ(name(RecordFormat("(I12)").readText("-2147483648", {n})), "done");
  EXPECT_EQ(n, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(name(RecordFormat("(I12)").readText(" 2147483647", {n})), "done");
  EXPECT_EQ(n, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(name(RecordFormat("(I12)").readText("", {n})), "done");
  EXPECT_EQ(n, 0);
  expectReadFails<std::int32_t>({
      {"(I5)", "12a"},
      {"(I5)", "1.5"},
      {"(I5)", "1E2"},
      {"(I5)", "-"},
      {"(I5)", "+-1"},
      {"(I12)", "2147483648"},
      {"(I12)", "-2147483649"},
      {"(I30)", "99999999999999999999999999999"},
  });
}

// A codec reads counts with I items straight into a float array; F items need a real target.
TEST(RecordFormatRead, TargetTypesEachItemAccepts) {
  // The fields touch without a separator, so the columns alone divide the text into 12, 16777217
  // and -30. The middle one is 2^24 + 1, which a float cannot hold, and it is rounded to 16777216
  // rather than refused.
  std::array<float, 3> counts{};
  EXPECT_EQ(
      name(RecordFormat("(3I8)").readText("      1216777217     -30", {std::span<float>(counts)})),
      "done");
  EXPECT_EQ(counts, (std::array<float, 3>{12, 16777216, -30}));
  double d = 0;
  EXPECT_EQ(name(RecordFormat("(I8)").readText("  123456", {d})), "done");
  EXPECT_EQ(d, 123456.0);
  EXPECT_EQ(name(RecordFormat("(F8.2)").readText("  123456", {d})), "done");
  EXPECT_EQ(d, 1234.56);

  expectReadFails<std::int32_t>({{"(F8.0)", "1"}, {"(A8)", "1"}});
  expectReadFails<float>({{"(A8)", "1"}});
  expectReadFails<FixedText<4>>({{"(I4)", "1"}, {"(F4.0)", "1"}});
}

TEST(RecordFormatRead, TextFields) {
  struct Case {
    std::string_view layout;
    std::string_view record;
    std::string_view stored;  // into a text of length 4
  };
  const std::vector<Case> cases = {
      {"(A6)", "abcdef", "cdef"},  // w >= L: the rightmost L columns of the field
      {"(A4)", "abcdef", "abcd"},
      {"(A2)", "abcdef", "ab  "},  // w < L: left-justified, blank-filled
      {"(A)", "abcdef", "abcd"},
      {"(A)", "ab", "ab  "},  // the record's end reads as blanks
      {"(A6)", "abc", "c   "},
      {"(3X, A)", "ab", "    "},
      {"(A4)", "a,b,c", "a,b,"},  // never cut at a comma
  };
  for (const Case& c : cases) {
    // The question marks make sure that the blanks expected in a row were really stored.
    FixedText<4> text("????");
    EXPECT_EQ(name(RecordFormat(c.layout).readText(c.record, {text})), "done") << c.layout;
    EXPECT_EQ(text.view(), c.stored) << c.layout << " on " << c.record;
  }
  FixedText<5> word;
  std::int32_t n = 0;
  EXPECT_EQ(name(RecordFormat("(A5, I3)").readText("a,b,c 12", {word, n})), "done");
  EXPECT_EQ(word.view(), "a,b,c");
  EXPECT_EQ(n, 12);
}

TEST(RecordFormatRead, RecordsEndOfFileAndReversion) {
  std::array<std::int32_t, 5> got{};
  // The layout restarts on a new record, so the 99 left over at the end of the first line is
  // passed over and 3 comes from the second.
  StringRecordSource twoPerRecord({"  1  2 99", "  3  4", "  5"});
  EXPECT_EQ(name(RecordFormat("(2I3)").read(twoPerRecord, {std::span<std::int32_t>(got)})), "done");
  EXPECT_EQ(got, (std::array<std::int32_t, 5>{1, 2, 3, 4, 5}));

  // The next read starts with the next record; (1X) with no values skips one.
  StringRecordSource lines({"skip me", "7", "8"});
  std::int32_t n = 0;
  EXPECT_EQ(name(RecordFormat("(1X)").read(lines, {})), "done");
  EXPECT_EQ(name(RecordFormat("(I1)").read(lines, {n})), "done");
  EXPECT_EQ(n, 7);
  EXPECT_EQ(name(RecordFormat("(I1)").read(lines, {n})), "done");
  EXPECT_EQ(n, 8);
  // No record left is an end of file, never a conversion error, whatever the layout.
  EXPECT_EQ(name(RecordFormat("(I1)").read(lines, {n})), "endOfFile");
  // A record is asked for even when no value is wanted, so an empty value list does not hide the
  // end of the file.
  EXPECT_EQ(name(RecordFormat("(A)").read(lines, {})), "endOfFile");

  StringRecordSource slash({"1", "2"});
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t c = 0;
  EXPECT_EQ(name(RecordFormat("(I1, /, I1, /, I1)").read(slash, {a, b, c})), "endOfFile");
  // Values read before the end of the file stay in their targets; only the third had no record.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);

  // Reversion restarts at the group: the 1X in front is not repeated.
  StringRecordSource reverting({"H 1 2", "34567", "78"});
  EXPECT_EQ(name(RecordFormat("(1X, 2(I2))").read(reverting, {std::span<std::int32_t>(got)})),
            "done");
  EXPECT_EQ(got, (std::array<std::int32_t, 5>{1, 2, 34, 56, 78}));

  // A slash met after the last value is still carried out: it needs the next record.
  StringRecordSource single({"1"});
  EXPECT_EQ(name(RecordFormat("(I1, /, I1)").read(single, {n})), "endOfFile");
  EXPECT_EQ(n, 1);

  // The reading counterpart of the endless layout: records are available, but no item would ever
  // take the value.
  StringRecordSource loops({"1", "2"});
  EXPECT_EQ(name(RecordFormat("('x')").read(loops, {n})), "conversionError");
}

// ---------------------------------------------------------------------------------------------
// Layouts

TEST(RecordFormatParse, AcceptsBlanksCasesRepeatsAndGroups) {
  // Blanks may stand even between the digits of one number, as in the "1 0" that becomes the
  // repeat 10.
  const RecordFormat format(" ( 2 x , 1 0 f 8 . 3 , i5.2 , a10 , a , 3( 'it''s' / I2 ) / ) ");
  using K = RecordFormat::Item::Kind;
  const std::vector<RecordFormat::Item>& items = format.items();
  // The outer parentheses are not stored, while an inner group takes two entries, one for each
  // parenthesis, so the indexes below count both.
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items[0].kind, K::skip);
  // For a skip the number in front is kept as the width, not as a repeat.
  EXPECT_EQ(items[0].width, 2);
  EXPECT_EQ(items[1].kind, K::real);
  EXPECT_EQ(items[1].repeat, 10);
  EXPECT_EQ(items[1].width, 8);
  EXPECT_EQ(items[1].digits, 3);
  EXPECT_EQ(items[2].kind, K::integer);
  EXPECT_EQ(items[2].digits, 2);
  EXPECT_EQ(items[3].kind, K::text);
  EXPECT_EQ(items[3].width, 10);
  // Zero stands for an A without a width; it cannot be confused with a written width, because A0
  // is refused.
  EXPECT_EQ(items[4].width, 0);
  EXPECT_EQ(items[5].kind, K::groupOpen);
  EXPECT_EQ(items[5].repeat, 3);
  // The two ends of a group hold each other's index, 9 and 5, so either can be found from the
  // other. Adding an item to the layout above shifts these numbers.
  EXPECT_EQ(items[5].partner, 9);
  EXPECT_EQ(items[6].literal, "it's");
  EXPECT_EQ(items[7].kind, K::slash);
  EXPECT_EQ(items[8].kind, K::integer);
  EXPECT_EQ(items[9].kind, K::groupClose);
  EXPECT_EQ(items[9].partner, 5);
  EXPECT_EQ(items[10].kind, K::slash);

  for (const std::string_view good : {"()", "(I5/F8.3//A)", "(/)", "(((I1)))", "(100000X)",
                                      "(I5.5)", "(F101.100)", "(100000I1)", "('')"}) {
    EXPECT_TRUE(RecordFormat::parse(good).has_value()) << good;
  }
}

TEST(RecordFormatParse, RejectsMalformedLayouts) {
  // Builds the given number of groups inside the outer parentheses, so nested(1) is ((I1)). Depth
  // 32 is the last accepted and 33 the first refused.
  const auto nested = [](std::size_t groups) {
    return "(" + std::string(groups, '(') + "I1" + std::string(groups, ')') + ")";
  };
  EXPECT_TRUE(RecordFormat::parse(nested(32)).has_value());
  // Kept in a named variable because the list below holds only views, which need the string to
  // stay alive during the loop.
  const std::string deep = nested(33);
  // Nested repeats are limited together: 1000 and 1001 are each allowed, but not one inside the
  // other. The two views with explicit lengths carry a zero byte; without the length, "(I5)"
  // followed by it would end there and look like a good layout.
  for (const std::string_view bad :
       std::initializer_list<std::string_view>{"",
                                               "I5",
                                               "(I5",
                                               "(I5))",
                                               "((I5)",
                                               "(I5) x",
                                               "('abc)",
                                               "('abc'')",
                                               "(Q5)",
                                               "(I)",
                                               "(F8)",
                                               "(F.3)",
                                               "(F8.)",
                                               "(I5.)",
                                               "(A0)",
                                               "(I0)",
                                               "(X)",
                                               "(0X)",
                                               "(0I5)",
                                               "(0(I5))",
                                               "(F8.8)",
                                               "(F8.9)",
                                               "(F200.101)",
                                               "(I5.6)",
                                               "(100001X)",
                                               "(I100001)",
                                               "(100001I5)",
                                               "(99999999999999999999X)",
                                               "(I5,,I5)",
                                               "(,I5)",
                                               "(I5,)",
                                               "(I5 I5)",
                                               "(2'a')",
                                               "(2/)",
                                               "(1000(1001I1))",
                                               "(1000(1000(2X)))",
                                               std::string_view(deep),
                                               std::string_view("(I5)\0x", 6),
                                               std::string_view("(I\0)", 5)}) {
    std::string error;
    // Each bad layout is tried both ways, since parse reports through an empty result and a
    // message while the constructor throws.
    EXPECT_FALSE(RecordFormat::parse(bad, &error).has_value()) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_THROW(RecordFormat{bad}, std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace kavit
