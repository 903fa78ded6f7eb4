#include "formats/support/listed_positions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/support/scan_input.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

TEST(ListedPositions, DecimalsPrintedByATextAndShownByValues) {
  struct Case {
    const char* text;
    std::int32_t decimals;
  };
  const std::vector<Case> printed{
      {"10.020", 3}, {"  7.6134 ", 4}, {"1.0250E+01", 3}, {"1.5e-3", 4}, {"12.3D+1", 0},
      {"10", 0},     {"1E3", 0},       {"", 0},           {"-0.5", 1},   {"5.", 0},
  };
  for (const Case& c : printed) EXPECT_EQ(DecimalsPrinted(c.text), c.decimals) << c.text;

  struct Shown {
    const char* name;
    std::vector<double> values;
    std::int32_t decimals;
  };
  const std::vector<Shown> shown{
      {"two decimals at most", {10.0, 10.02, 10.5}, 2},
      {"centidegrees over a hundred", {1234.5 / 100.0, 1236.5 / 100.0, 4990.0 / 100.0}, 3},
      {"whole degrees", {10.0, 11.0}, 0},
      {"a single-precision value widened", {static_cast<double>(10.02F)}, 15},
  };
  for (const Shown& c : shown) EXPECT_EQ(DecimalsShown(c.values), c.decimals) << c.name;
}

// Positions as an instrument lists them; `decimals` as the file prints them.
TEST(ListedPositions, KeptWithinAHundredthOfAStepOrHalfTheLastDecimalShown) {
  std::vector<double> byTurns{10.0};
  for (int i = 0; i < 40; ++i) byTurns.push_back(byTurns.back() + (i % 2 == 0 ? 0.075 : 0.1));
  std::vector<double> merged{10.0};
  for (int i = 0; i < 100; ++i) merged.push_back(merged.back() + (i < 50 ? 0.02 : 0.05));
  const std::string kTaken =
      "the 2-theta positions are listed point by point: taken as a constant step of ";
  const std::string kUneven = "THE 2-THETA POSITIONS ARE NOT EVENLY STEPPED";
  struct Case {
    const char* name;
    std::vector<double> positions;
    std::int32_t decimals;
    bool taken;
    float step;
    std::vector<std::string> said;  // the notes, or the refusal
  };
  const std::vector<Case> cases{
      // Four decimals of a step a little off 0.0102: 0.000067 from the line at most.
      {"four decimals of a step near 0.0102",
       {10.0, 10.0102, 10.0204, 10.0305},
       4,
       true,
       0.0305F / 3.0F,
       {kTaken + "0.0101666665",
        "the 2-theta positions lie up to 0.000067 degrees off a constant step"}},
      {"three decimals of a third of 0.004",
       {0.5, 0.501, 0.503, 0.504},
       3,
       true,
       0.004F / 3.0F,
       {kTaken + "0.0013333333",
        "the 2-theta positions lie up to 0.00033 degrees off a constant step"}},
      {"the same with four decimals printed", {0.5, 0.501, 0.503, 0.504}, 4, false, 0, {kUneven}},
      {"within a thousandth of a step: no word of it",
       {10.0, 10.02001, 10.04},
       5,
       true,
       0.02F,
       {kTaken + "0.02"}},
      {"steps of 0.075 and 0.1 by turns", byTurns, 3, false, 0, {kUneven}},
      {"two ranges merged", merged, 2, false, 0, {kUneven}},
      {"a step that turns back", {10.0, 10.5, 10.2}, 1, false, 0, {kUneven}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestSession t;
    PowderPattern& p = t.pattern();
    p.twoThetaStart = p.twoThetaStep = p.twoThetaEnd = -7.0F;
    ScanInput input(*t.session);
    EXPECT_EQ(input.takeListedPositions(c.positions, c.decimals), c.taken);
    if (c.taken) {
      EXPECT_EQ(p.twoThetaStart, static_cast<float>(c.positions.front()));
      EXPECT_EQ(p.twoThetaEnd, static_cast<float>(c.positions.back()));
      EXPECT_FLOAT_EQ(p.twoThetaStep, c.step);
      EXPECT_EQ(t.session->readingNotes, c.said);
    } else {
      EXPECT_EQ(input.status(), ConversionStatus::notThisFormat);
      EXPECT_EQ(std::vector<std::string>{t.session->refusal}, c.said);
      EXPECT_EQ(p.twoThetaStart, -7.0F);
    }
  }
}

// An even scan printed to fewer decimals than its step needs: each position is up to half a unit
// off by its own printing and the ends the line is drawn through are off as much again, so
// positions stray a whole unit from that line. Where the decimals printed are known, the scan is
// still even; a scan half a step off its line in one place is not.
TEST(ListedPositions, AnEvenScanPrintedCoarselyIsEvenAtAWholeUnitOffItsPrintedEnds) {
  const auto printed = [](double first, double step, int points, int decimals) {
    std::vector<double> positions;
    const double unit = std::pow(10.0, -decimals);
    for (int i = 0; i < points; ++i) {
      positions.push_back(std::nearbyint((first + static_cast<double>(i) * step) / unit) * unit);
    }
    return positions;
  };
  // A step such as diffractometers with a fine encoder use, printed to three decimals.
  const std::vector<double> fine = printed(10.0006, 0.0131303, 3000, 3);
  const PositionsEvenness evenness = EvennessOfPositions(fine, 3, PrintedDecimals::asPrinted);
  EXPECT_TRUE(evenness.even);
  EXPECT_GT(evenness.largestDeviation, 0.0005);  // more than half a unit: the ends count too
  // Ties rounded to even, as the x-y writer rounds them: 0.0125 steps at three decimals.
  EXPECT_TRUE(
      EvennessOfPositions(printed(10.0125, 0.025, 400, 3), 3, PrintedDecimals::asPrinted).even);
  std::vector<double> halfAStepOff = printed(10.0, 0.02, 100, 3);
  halfAStepOff[40] += 0.01;
  EXPECT_FALSE(EvennessOfPositions(halfAStepOff, 3, PrintedDecimals::asPrinted).even);
}

}  // namespace
}  // namespace kavit
