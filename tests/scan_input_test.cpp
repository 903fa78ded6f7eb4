/*
 * Pins down how lines are read when their numbers may not follow a layout's columns, and how a
 * reading reports what it found. Free functions split or convert text; others judge whether a
 * fixed layout would read a line rightly, or work out point counts and steps. The tests of the
 * input object need a session: its settings steer the reading, and the pattern, notes and refusal
 * receive the outcome. Several outputs are preset to values no row expects, so a stray or missing
 * write shows.
 */
#include "formats/support/scan_input.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "formats/support/listed_positions.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

// One bad word refuses the whole line: "12 abc 13" fails although two of its words are numbers. A
// line of separators alone is accepted with no values. A D exponent counts as E, so 1.5D2 is 150,
// while inf and 0x10, which C's strtod would take, are refused.
TEST(TolerantReading, NumbersOfALineWhateverSeparatesThem) {
  struct Case {
    std::string line;
    bool numbers;
    std::vector<double> values;
  };
  const std::vector<Case> cases{
      {"      2782      2696      2836", true, {2782, 2696, 2836}},
      {"7.000\t3690\t60.7", true, {7.0, 3690, 60.7}},
      {" 7.315, -0.023 ,0.5", true, {7.315, -0.023, 0.5}},
      {"  492.  1.5D2 -2.5e-1 +4", true, {492, 150, -0.25, 4}},
      {"", true, {}},
      {" \t , ", true, {}},
      {"12 abc 13", false, {}},
      {"1.2.3", false, {}},
      {"inf 1", false, {}},
      {"0x10", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<double> values{99.0};
    EXPECT_EQ(NumbersInLine(c.line, values), c.numbers) << c.line;
    if (c.numbers) {
      EXPECT_EQ(values, c.values) << c.line;
    }
  }
}

// 9223372036854775808 is 2 to the 63rd, one more than a signed 64-bit integer can hold, and gives
// no value rather than a wrapped one. Blanks around a number are allowed, blanks inside it are
// not.
TEST(TolerantReading, WholeNumbersOfAnyWidth) {
  EXPECT_EQ(WholeNumberIn(" 100000 "), 100000);
  EXPECT_EQ(WholeNumberIn("+7"), 7);
  EXPECT_EQ(WholeNumberIn("-12"), -12);
  EXPECT_EQ(WholeNumberIn("9223372036854775808"), std::nullopt);  // past 64 bits
  EXPECT_EQ(WholeNumberIn("12.5"), std::nullopt);
  EXPECT_EQ(WholeNumberIn("1 2"), std::nullopt);
  EXPECT_EQ(WholeNumberIn("   "), std::nullopt);
}

// The key must be the whole first field: ScanStepSizes does not match ScanStepSize, nor does a key
// that stands second. Blanks around the fields are dropped, and the closing slash comes back as a
// field of its own.
TEST(TolerantReading, FieldsAfterAKey) {
  using Fields = std::vector<std::string_view>;
  EXPECT_EQ(FieldsAfterKey("DataAngleRange,   5.02626,  79.97391,/", "DataAngleRange", ','),
            (Fields{"5.02626", "79.97391", "/"}));
  EXPECT_EQ(FieldsAfterKey("  ScanStepSize ,0.05252112726,/", "ScanStepSize", ','),
            (Fields{"0.05252112726", "/"}));
  EXPECT_EQ(FieldsAfterKey("ScanStepSizes,1,/", "ScanStepSize", ','), Fields{});
  EXPECT_EQ(FieldsAfterKey("Other,ScanStepSize,1", "ScanStepSize", ','), Fields{});
}

// An opening quote is not closed by an apostrophe with a letter after it, so 'don't stop' stays
// one word, quotes included. Without a closing quote the text falls apart at its blanks as usual.
TEST(TolerantReading, WordsOfALineWithQuotedTexts) {
  using Words = std::vector<std::string_view>;
  const std::vector<std::pair<std::string, Words>> cases{
      {"  _pd_meas_2theta_range_min\t 10.01313 ", {"_pd_meas_2theta_range_min", "10.01313"}},
      {"1.544390 0.380 'K\\a 2' 2", {"1.544390", "0.380", "'K\\a 2'", "2"}},
      {"_title \"it's here\" x", {"_title", "\"it's here\"", "x"}},
      {"'don't stop' here", {"'don't stop'", "here"}},
      {"'unclosed quote", {"'unclosed", "quote"}},
      {"", {}},
      {" \t ", {}},
  };
  for (const auto& [line, words] : cases) {
    EXPECT_EQ(WordsInLine(line), words) << line;
  }
}

// The expected values are float literals, rounded straight from decimal text to single precision;
// going through a double could round twice. 1e39 exceeds the largest float, about 3.4e38.
TEST(TolerantReading, FloatsOfOneWordRoundedOnce) {
  const std::vector<std::pair<std::string, std::optional<float>>> cases{
      {"0.05252112726", 0.05252112726F},
      {" 79.97391\t", 79.97391F},
      {"12", 12.0F},  // no implied decimals
      {"-1.5D2", -150.0F},
      {"+2.5e-1", 0.25F},
      {"1e39", std::nullopt},
      {"1 2", std::nullopt},
      {"?", std::nullopt},
      {"", std::nullopt},
      {"1.5/", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(FloatIn(text), value) << text;
  }
}

// With (15X, F9.4, 1X, F9.4) the fields cover columns 16-24 and 26-34. In the first row "
// 10.0000" fills the first, the comma falls on the skipped column 25 and "  80.0000" fills the
// second. In the third row the values have no blanks before them, so the second starts at column
// 24, outside its field.
TEST(TolerantReading, ValuesThatStandInTheColumnsOfALayout) {
  struct Case {
    std::string_view layout;
    std::string line;
    std::string_view key;  // the values are the fields after it, or the words of a line without
    std::size_t count;
    bool inColumns;
  };
  const std::string_view range = "(15X, F9.4, 1X, F9.4)";
  const std::vector<Case> cases{
      {range, "DataAngleRange,  10.0000,  80.0000,/", "DataAngleRange", 2, true},
      {range, "DataAngleRange,10.0000,  80.0000,/", "DataAngleRange", 2, true},  // comma ends
      {range, "DataAngleRange,10.0000,80.0000,/", "DataAngleRange", 2, false},
      {range, "DataAngleRange,   5.02626,  79.97391,/", "DataAngleRange", 2, false},
      {range, "DataAngleRange,  10.0000 ,80.0000,/", "DataAngleRange", 2, false},
      {range, "DataAngleRange,  10.0000,/", "DataAngleRange", 2, true},  // "/" in the 2nd field
      {"(13X, F8.3)", "ScanStepSize,0.020,/", "ScanStepSize", 1, true},
      {"(13X, F8.3)", "ScanStepSize,    0.05252112726,/", "ScanStepSize", 1, false},
      {"(14X, F7.3)", "ScanStepTime,  2.000,/", "ScanStepTime", 1, true},
      {"(14X, F7.3)", "ScanStepTime,2.000,/", "ScanStepTime", 1, false},  // column 14 is skipped
      {"(12X, F8.5)", " LabdaAlpha1,1.54060,/", "LabdaAlpha1", 1, false},
      {"(12X, F8.5)", "LabdaAlpha1,,/", "LabdaAlpha1", 1, true},  // an empty value
      {"(2I3)", "  1  2", "", 2, true},
      {"(2I3)", "  1   2", "", 2, false},
      {"(2(I3))", "  1  2", "", 2, false},  // groups are not followed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string_view> values =
        c.key.empty() ? WordsInLine(c.line) : FieldsAfterKey(c.line, c.key, ',');
    // Fields after a key include the closing slash, so the list is cut to the values wanted:
    // "10.0000", "80.0000", "/" becomes two. The row with one value and a count of two keeps the
    // slash as its second.
    values.resize(c.count);
    // The values have to be views into this same line, because their place in it decides the
    // columns, not their text.
    EXPECT_EQ(ValuesInColumns(RecordFormat(c.layout), c.line, values), c.inColumns);
  }
  // A text that is not part of the line stands in no column.
  const std::string other = "0.020";
  const std::vector<std::string_view> outside{other};
  EXPECT_FALSE(ValuesInColumns(RecordFormat("(13X, F8.3)"), "ScanStepSize,0.020,/", outside));
}

TEST(TolerantReading, FloatsOnlyWithinSinglePrecision) {
  EXPECT_EQ(AsFloat(1.5), 1.5F);
  EXPECT_EQ(AsFloat(1e39), std::nullopt);
  EXPECT_EQ(AsFloat(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

TEST(ScanInputCursor, CountsRecordsAndNamesTheOneBeforeAFailure) {
  test::TempDir dir;
  test::TestSession t;
  test::WriteFile(dir.file("in"), test::CrLf({"1 2", "3 x", "5 6"}));
  ASSERT_TRUE(t.session->inputChannel.openForReading(dir.file("in")));
  t.pattern().maxPoints = 2;
  ScanInput input(*t.session);
  std::int32_t a = 0, b = 0;
  EXPECT_TRUE(input.readFree({a, b}));
  EXPECT_FALSE(input.readFree({a, b}));  // "x" is no number: the error is in the second line
  EXPECT_EQ(input.status(), ConversionStatus::conversionError);
  EXPECT_EQ(t.pattern().errorLine, 1);
  // Storing still works after the failed read. Indexes count from 0, so a maxPoints of 2 admits 0
  // and 1.
  EXPECT_TRUE(input.storeIntensity(1, 7.0F));
  EXPECT_FALSE(input.storeIntensity(2, 7.0F));  // past maxPoints
  EXPECT_EQ(t.pattern().intensities[1], 7.0F);
}

// The call returns false, so a reader can set status and message and leave in a single return
// statement.
TEST(ScanInputCursor, ARefusalSaysWhy) {
  test::TestSession t;
  ScanInput input(*t.session);
  EXPECT_FALSE(input.refuse("no RAW_ signature"));
  EXPECT_EQ(input.status(), ConversionStatus::notThisFormat);
  EXPECT_EQ(t.session->refusal, "no RAW_ signature");
}

// The session counts scans from 1 and the returned index from 0: asking for scan 3 of 3 gives 2. A
// note appears only if the file holds several scans. A number past the last one leaves a refusal
// and no index.
TEST(ScanInputCursor, TheScanTheSessionNamesOfThoseAFileHolds) {
  struct Case {
    std::int32_t scans;
    std::int32_t asked;
    std::optional<std::int32_t> index;
    std::vector<std::string> notes;
    std::string refusal;
  };
  const std::vector<Case> cases{
      {1, 1, 0, {}, ""},
      {3, 1, 0, {"the file holds 3 scans: scan 1 is read"}, ""},
      {3, 3, 2, {"the file holds 3 scans: scan 3 is read"}, ""},
      {3, 4, std::nullopt, {}, "NO SCAN 4: THE FILE HOLDS 3 SCANS"},
      {1, 2, std::nullopt, {}, "NO SCAN 2: THE FILE HOLDS ONE SCAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scans) + " scans, scan " + std::to_string(c.asked));
    test::TestSession t;
    t.session->scanNumber = c.asked;
    ScanInput input(*t.session);
    EXPECT_EQ(input.chooseScan(c.scans), c.index);
    EXPECT_EQ(t.session->readingNotes, c.notes);
    EXPECT_EQ(t.session->refusal, c.refusal);
    EXPECT_EQ(input.failed(), !c.index.has_value());
  }
}

// Positions listed point by point: a constant step, however long the scan, within a thousandth
// of a step; anything else refused.
TEST(ScanInputCursor, ListedPositionsTakenAsAConstantStep) {
  const auto stepped = [](double first, double step, std::size_t count) {
    std::vector<double> positions(count);
    // Each position is worked out from the first, since adding the step over and over would pile
    // up rounding errors.
    for (std::size_t i = 0; i < count; ++i) positions[i] = first + static_cast<double>(i) * step;
    return positions;
  };
  // Thousandths of a degree as a file prints them: 0.5, 0.501, ... 71.993.
  std::vector<double> fine(71494);
  // Dividing a whole number by 1000 gives the double nearest to the printed decimals; the last is
  // (500 + 71493) / 1000 = 71.993.
  for (std::size_t i = 0; i < fine.size(); ++i) fine[i] = static_cast<double>(500 + i) / 1000.0;
  // Index 50 is the middle of 101 points, so both ends and the overall step stay as they were;
  // only a check of the points in between can notice the shift.
  std::vector<double> nudged = stepped(10.0, 0.02, 101);
  nudged[50] += 0.02 * 0.02;  // two hundredths of a step off the line
  std::vector<double> justWithin = stepped(10.0, 0.02, 101);
  // The allowance is 0.02 / 1000 = 0.00002. This shift is 0.000018, the one above 0.0004.
  justWithin[50] += 0.02 * 0.0009;
  const std::string kNote =
      "the 2-theta positions are listed point by point: taken as a constant step of ";
  const std::string kUneven = "THE 2-THETA POSITIONS ARE NOT EVENLY STEPPED";
  const std::string kOutOfRange = "A 2-THETA POSITION IS OUT OF RANGE";
  struct Case {
    const char* name;
    std::vector<double> positions;
    bool taken;
    float start, step, end;
    std::string said;  // the note, or the refusal
  };
  // The row about four decimals guards the step's precision: 0.0263 in place of 0.02626 would put
  // the fourth point at 5.0789 instead of 5.07878. A single point is taken with step 0 and no
  // note, while three equal positions are refused.
  const std::vector<Case> cases{
      {"thousandths of a degree over 71494 points", fine, true, 0.5F, 0.001F, 71.993F,
       kNote + "0.001"},
      {"three points", {10.0, 10.02, 10.04}, true, 10.0F, 0.02F, 10.04F, kNote + "0.02"},
      {"falling", {20.0, 19.9, 19.8}, true, 20.0F, -0.1F, 19.8F, kNote + "-0.1"},
      {"within a thousandth of a step", justWithin, true, 10.0F, 0.02F, 12.0F, kNote + "0.02"},
      {"one point", {12.5}, true, 12.5F, 0.0F, 12.5F, ""},
      {"a step that changes", {10.0, 10.02, 10.06}, false, 0, 0, 0, kUneven},
      {"one point off the line", nudged, false, 0, 0, 0, kUneven},
      {"beyond single precision", {10.0, 1e39}, false, 0, 0, 0, kOutOfRange},
      {"a step that four decimals would move",
       {5.0, 5.02626, 5.05252, 5.07878},
       true,
       5.0F,
       0.02626F,
       5.07878F,
       kNote + "0.02626"},
      {"standing still", {30.0, 30.0, 30.0}, false, 0, 0, 0, "THE 2-THETA POSITIONS DO NOT MOVE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestSession t;
    PowderPattern& p = t.pattern();
    // The preset shows that a refused row leaves the start angle unwritten.
    p.twoThetaStart = p.twoThetaStep = p.twoThetaEnd = -7.0F;
    ScanInput input(*t.session);
    EXPECT_EQ(input.takeListedPositions(c.positions, DecimalsShown(c.positions)), c.taken);
    if (c.taken) {
      EXPECT_EQ(p.twoThetaStart, c.start);
      EXPECT_EQ(p.twoThetaStep, c.step);
      EXPECT_EQ(p.twoThetaEnd, c.end);
      EXPECT_EQ(t.session->readingNotes,
                c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
    } else {
      EXPECT_EQ(input.status(), ConversionStatus::notThisFormat);
      EXPECT_EQ(t.session->refusal, c.said);
      EXPECT_EQ(p.twoThetaStart, -7.0F);
    }
  }
}

}  // namespace
}  // namespace kavit

namespace kavit {
namespace {

// The count is (end - start) / step + 1, so 3 to 167.95 by 0.05 gives 3300 even if single
// precision lands just below it. A gap wider than rounding explains is truncated: 10 to 10.05 by
// 0.02 gives 3.5, hence 3.
TEST(PointsInRange, NearestWholeNumberWithinTheRoundingOfSinglePrecisionElseTruncated) {
  struct Case {
    float start, end, step;
    std::int32_t maxPoints;
    ConversionStatus status;
    std::int32_t count;
  };
  // An end below the start still succeeds: (9 - 10) / 0.5 + 1 = -1, so callers have to check the
  // sign themselves. Where the status is an error, the count keeps its preset 7.
  const std::vector<Case> cases{
      {3.0F, 167.95F, 0.05F, 100000, ConversionStatus::success, 3300},  // a hair below 3300
      {10.0F, 80.0F, 0.05F, 100000, ConversionStatus::success, 1401},
      {10.0F, 10.2F, 0.02F, 100000, ConversionStatus::success, 11},
      {10.0F, 10.05F, 0.02F, 100000, ConversionStatus::success, 3},    // 3.5: truncated
      {10.0F, 10.0199F, 0.02F, 100000, ConversionStatus::success, 1},  // 1.995: truncated
      // Over tens of thousands of points the step's rounding moves the quotient further than
      // a thousandth (49496.9977 here), and no further than it can.
      {0.5F, 49.996F, 0.001F, 100000, ConversionStatus::success, 49497},
      {0.5F, 71.993F, 0.001F, 100000, ConversionStatus::success, 71494},
      {0.5F, 49.9958F, 0.001F, 100000, ConversionStatus::success, 49496},  // 0.2 below
      {10.0F, 9.0F, 0.5F, 100000, ConversionStatus::success, -1},          // kept as it is
      {10.0F, 80.0F, 0.0F, 100000, ConversionStatus::conversionError, 7},
      {0.0F, 1.0F, 1e-30F, 100000, ConversionStatus::tooManyPoints, 7},
      {10.0F, 80.0F, 0.05F, 1400, ConversionStatus::tooManyPoints, 7},
  };
  for (const Case& c : cases) {
    std::int32_t count = 7;
    EXPECT_EQ(PointsInRange(c.start, c.end, c.step, c.maxPoints, count), c.status) << c.end;
    EXPECT_EQ(count, c.count) << c.end;
  }
}

}  // namespace
}  // namespace kavit

namespace kavit {
namespace {

// A fixed-width read goes wrong if a field holds two numbers, if an edge cuts one, or if one
// stands past the last field. The seven ten-column counts end at columns 10 to 70: with eight
// fields of eight none is cut or shares a field, but the one at column 70 lies beyond column 64.
TEST(TolerantReading, FieldsThatWouldMisreadALineOfNumbers) {
  struct Case {
    const char* name;
    std::string line;
    std::size_t width, fields;
    bool misread;
  };
  // clang-format off
  const std::vector<Case> cases{
      {"right-aligned in their fields", "    2782    2696       7", 8, 8, false},
      {"left-aligned in their fields", "2782    2696    7", 8, 8, false},
      {"values filling their fields run together", "12345678123456", 8, 8, false},
      {"a value ending where its field ends runs into it", "     10.1234567.", 8, 8, false},
      {"a blank line", "   ", 8, 8, false},
      {"not all numbers: left to the fields", "      12     1.x", 8, 8, false},
      {"commas end the fields' numbers", "10.000, 234", 15, 4, false},
      {"ten-column counts", "      2782      2696      2836", 8, 8, true},
      {"a tab", "7.00\t3690", 15, 4, true},
      {"two numbers in one field", "1 2 3 4", 8, 8, true},
      {"a number cut by a field's edge", "   10.000   234", 8, 8, true},
      {"a number past the last field", "       1       2       3", 8, 2, true},
      {"small ten-column counts past eight fields",
       "         1         2         3         4         5         6         7", 8, 8, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(FieldsMisreadNumbers(c.line, c.width, c.fields), c.misread) << c.name;
  }
}

// The step is (last - first) / (points - 1), rounded to four decimals where that keeps the end in
// place: 70 / 3500 is 0.02. For 7 to 33.26 over 1000 intervals the unrounded 0.02626 is kept. With
// one point or none there is no interval and the step is 0.
TEST(TolerantReading, TheStepOfAScanKnownByItsPoints) {
  struct Case {
    float first, last;
    std::int64_t points;
    float step;
  };
  const auto spacing = [](float first, float last, std::int64_t points) {
    return static_cast<float>((static_cast<double>(last) - static_cast<double>(first)) /
                              static_cast<double>(points - 1));
  };
  const std::vector<Case> cases{
      {10.0F, 80.0F, 3501, 0.02F},
      {7.0F, 61.0F, 2701, 0.02F},
      {0.0F, 0.00025F, 2, 0.0003F},  // halves away from zero
      {0.00025F, 0.0F, 2, -0.0003F},
      {7.0F, 33.26F, 1001, spacing(7.0F, 33.26F, 1001)},  // 0.0263 would end 0.04 too far
      {12.5F, 12.5F, 1, 0.0F},
      {12.5F, 13.5F, 0, 0.0F},
      {-3.0e38F, 3.0e38F, 2, std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StepOfPoints(c.first, c.last, c.points), c.step) << c.first << " to " << c.last;
  }
}

}  // namespace
}  // namespace kavit
