// The plot of the scan as read: what it draws of long and short scans, how it zooms, its marks,
// its intensity scales, the readout under the pointer and its pictures.

#include <gtest/gtest.h>

#include <QAction>
#include <QAreaSeries>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QSvgRenderer>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"
#include "ui/qt/scan_plot.h"

namespace kavit {
namespace {

// Tests the scan plot from its calculations up to the window around it. Free functions that thin
// points, place ticks, find the logarithmic floor, compute spacings and format the readout are
// checked against tables of cases. The widget tests then build a scan, pass it to a plot or
// window, send wheel, mouse or action events, and read back the series, axes, labels and files.
// Where pixel positions matter the widget is shown and exposed first, since mapping between values
// and pixels needs a laid-out chart.
TEST(DrawnPoints, AFewPointsAreAllDrawnManyOnlyByTheirExtremesPerColumn) {
  // A saw of 1000 values with one spike and one dip that no column may lose.
  std::vector<double> saw(1000);
  // The saw stays within 0 to 9, so the values put at 537 and 812 are the single highest and
  // single lowest of the whole vector.
  for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<double>(i % 10);
  saw[537] = 100.0;
  saw[812] = -50.0;
  struct Case {
    std::size_t first;
    std::size_t last;
    std::size_t columns;
    ColumnKeep keep;
    // When points are thinned this is the number kept per column times the columns, plus two for
    // the ends of the range: 2 * 37 + 2 = 76 for both extremes, 10 + 2 = 12 for one.
    std::size_t most;  // indices drawn at most
  };
  const std::vector<Case> cases{
      {0, 9, 5, ColumnKeep::both, 10},    // two per column fit: every point
      {0, 9, 5, ColumnKeep::highest, 7},  // one per column do not
      {0, 999, 10, ColumnKeep::both, 22},   {0, 999, 10, ColumnKeep::highest, 12},
      {0, 999, 10, ColumnKeep::lowest, 12}, {500, 899, 37, ColumnKeep::both, 76},
      {537, 537, 3, ColumnKeep::both, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " in " << c.columns);
    const std::vector<std::size_t> drawn = DrawnPoints(saw, c.first, c.last, c.columns, c.keep);
    ASSERT_FALSE(drawn.empty());
    EXPECT_LE(drawn.size(), c.most);
    EXPECT_EQ(drawn.front(), c.first);
    EXPECT_EQ(drawn.back(), c.last);
    EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
    // Sorted and without equal neighbours means strictly rising, so no index is drawn twice even
    // where an end of the range is also an extreme of its column.
    EXPECT_EQ(std::adjacent_find(drawn.begin(), drawn.end()), drawn.end());
    const auto has = [&](std::size_t i) {
      return std::find(drawn.begin(), drawn.end(), i) != drawn.end();
    };
    // Thinning starts only when the points outnumber what the columns may hold. Ten points in five
    // columns are kept whole with two per column, but not with one.
    const bool all = c.last - c.first + 1 <= (c.keep == ColumnKeep::both ? 2 : 1) * c.columns;
    if (all) {
      EXPECT_EQ(drawn.size(), c.last - c.first + 1);
    }
    // The spike has to survive only where highest values are kept; a range thinned to its lowest
    // values may lose it. The dip below is the mirror case.
    if (c.first <= 537 && 537 <= c.last && c.keep != ColumnKeep::lowest) {
      EXPECT_TRUE(has(537));
    }
    if (c.first <= 812 && 812 <= c.last && c.keep != ColumnKeep::highest) {
      EXPECT_TRUE(has(812));
    }
  }
  // Ranges that cannot be drawn give an empty result: last before first, last one past the end of
  // the 1000 values, and no values at all.
  EXPECT_TRUE(DrawnPoints(saw, 5, 4, 10, ColumnKeep::both).empty());
  EXPECT_TRUE(DrawnPoints(saw, 0, 1000, 10, ColumnKeep::both).empty());
  EXPECT_TRUE(DrawnPoints({}, 0, 0, 10, ColumnKeep::both).empty());
}

// A scan of the pattern's full capacity: a flat background with one peak at 2-theta 60.
std::unique_ptr<PowderPattern> LongScan() {
  auto p = std::make_unique<PowderPattern>();
  p->pointCount = PowderPattern::kCapacity;
  p->twoThetaStart = 10.0F;
  p->twoThetaStep = 0.001F;
  for (std::size_t k = 0; k < PowderPattern::kCapacity; ++k) {
    // Distance from the peak in units of 40 points. The peak is at index 50000, which is 10 +
    // 50000 * 0.001 = 60 degrees, and at 40 points or 0.04 degrees away it has fallen to 1/e.
    const double offset = (static_cast<double>(k) - 50000.0) / 40.0;
    // The background cycles through 200, 210 and 220. Index 50000 gets 220 on top of 50000, and
    // its neighbours stay lower, so the highest count belongs to one point only and losing that
    // point would show.
    p->intensities[k] = static_cast<float>(200.0 + 10.0 * static_cast<double>(k % 3) +
                                           50000.0 * std::exp(-offset * offset));
  }
  return p;
}

// Works in double from the float start and step. A step written as the double 0.001 would differ
// slightly from the stored float, and over 100000 points the exact comparisons of the ends would
// fail.
double Position(const PowderPattern& p, std::size_t k) {
  return static_cast<double>(p.twoThetaStart) +
         static_cast<double>(k) * static_cast<double>(p.twoThetaStep);
}

// Starts from 0, so it suits series that hold at least one positive value; one with only negative
// values would report 0.
double HighestDrawn(const QLineSeries& series) {
  double highest = 0;
  for (const QPointF& point : series.points()) highest = std::max(highest, point.y());
  return highest;
}

// Shows the plot before it gets the scan, because the number of points drawn depends on the width
// of the plot area in pixels. If the window is never exposed, the fatal failure in SetUp keeps the
// test body from running.
struct LongScanPlot : ::testing::Test {
  void SetUp() override {
    plot.resize(820, 520);
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    plot.setScan(*scan);
    QApplication::processEvents();
  }
  std::unique_ptr<PowderPattern> scan = LongScan();
  ScanPlot plot;
};

TEST_F(LongScanPlot, DrawsAFewPointsPerPixelColumnAndKeepsThePeakAndBothEnds) {
  const QLineSeries& drawn = *plot.intensitySeries();
  const auto columns = static_cast<qsizetype>(plot.chart()->plotArea().width());
  ASSERT_GT(columns, 100);
  // Two extremes per pixel column plus the two end points, the same bound as for DrawnPoints with
  // both extremes kept.
  EXPECT_LE(drawn.count(), 2 * columns + 2);
  EXPECT_DOUBLE_EQ(drawn.at(0).x(), Position(*scan, 0));
  EXPECT_DOUBLE_EQ(drawn.at(drawn.count() - 1).x(), Position(*scan, 99999));
  EXPECT_FLOAT_EQ(static_cast<float>(HighestDrawn(drawn)), scan->intensities[50000]);
  // The plot still reports the full scan here, not the thinned number of points in the series.
  EXPECT_EQ(plot.pointCount(), std::size_t{100000});
  EXPECT_EQ(plot.sigmaBand(), nullptr);
  EXPECT_EQ(plot.twoThetaAxis()->titleText(), QStringLiteral("2θ (°)"));
  EXPECT_EQ(plot.intensityAxis()->titleText(), QStringLiteral("Intensity (counts)"));
}

TEST_F(LongScanPlot, TheWheelZoomsAroundThePointerARectangleIntoItselfADoubleClickShowsAll) {
  QValueAxis& twoTheta = *plot.twoThetaAxis();
  const double fullFrom = twoTheta.min();
  const double fullTo = twoTheta.max();
  // The pointer over the peak: the wheel keeps it in view and the intensity axis follows.
  const QPointF peak = plot.mapFromScene(plot.chart()->mapToPosition(QPointF(60.0, 0.0)));
  // A wheel notch is conventionally 120 units of angle, so this is five notches at once. The event
  // carries both the local and the global pointer position, as a real one would.
  QWheelEvent wheel(peak, plot.mapToGlobal(peak), QPoint(), QPoint(0, 5 * 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // Goes to the viewport, which is the widget that receives the mouse in a graphics view.
  // sendEvent returns after delivery, so the axes can be read straight away.
  QApplication::sendEvent(plot.viewport(), &wheel);
  EXPECT_GT(twoTheta.min(), fullFrom);
  EXPECT_LT(twoTheta.max(), fullTo);
  EXPECT_LT(twoTheta.min(), 60.0);
  EXPECT_GT(twoTheta.max(), 60.0);
  EXPECT_LT(twoTheta.max() - twoTheta.min(), 0.4 * (fullTo - fullFrom));
  // Drawn again for the view: the points just beyond its edges and the peak, few per column.
  const QLineSeries& drawn = *plot.intensitySeries();
  EXPECT_LE(drawn.at(0).x(), twoTheta.min());
  // At most two steps of 0.001 degrees outside the view: near enough to show that the series was
  // cut to the view, yet beyond its edge so that the line runs out of the plot instead of stopping
  // short.
  EXPECT_GT(drawn.at(0).x(), twoTheta.min() - 2 * 0.001);
  EXPECT_GE(drawn.at(drawn.count() - 1).x(), twoTheta.max());
  EXPECT_GE(plot.intensityAxis()->max(), HighestDrawn(drawn));

  // A rectangle dragged across the middle of the plot zooms into it.
  const double wheelFrom = twoTheta.min();
  const double wheelTo = twoTheta.max();
  const QRectF area = plot.chart()->plotArea();
  // The rectangle spans 40 to 60 percent of the width and keeps 10 pixels clear of the top and
  // bottom, so both corners lie inside the plot area. Scene positions are converted because the
  // mouse functions expect viewport pixels.
  const QPoint from = plot.mapFromScene(area.topLeft() + QPointF(area.width() * 0.4, 10));
  const QPoint to = plot.mapFromScene(area.bottomLeft() + QPointF(area.width() * 0.6, -10));
  QTest::mousePress(plot.viewport(), Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(plot.viewport(), to);
  QTest::mouseRelease(plot.viewport(), Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_GT(twoTheta.min(), wheelFrom);
  EXPECT_LT(twoTheta.max(), wheelTo);

  // The two zooms are nested by now, so one double click has to return to the range recorded at
  // the start and not just to the one before the rectangle.
  QTest::mouseDClick(plot.viewport(), Qt::LeftButton, Qt::NoModifier, from);
  EXPECT_DOUBLE_EQ(twoTheta.min(), fullFrom);
  EXPECT_DOUBLE_EQ(twoTheta.max(), fullTo);
}

TEST(ScanPlot, SigmasShowAsABandAroundTheIntensities) {
  ScanPlot plot;
  plot.resize(600, 400);
  auto scan = std::make_unique<PowderPattern>();
  scan->pointCount = 4;
  scan->twoThetaStart = 20.0F;
  scan->twoThetaStep = 0.5F;
  const float counts[] = {100, 400, 900, 100};
  const float sigmas[] = {10, 0.0005F, 30, 10};  // below 0.001: none known
  std::copy(std::begin(counts), std::end(counts), scan->intensities.begin());
  std::copy(std::begin(sigmas), std::end(sigmas), scan->sigmas.begin());
  plot.setScan(*scan);
  ASSERT_NE(plot.sigmaBand(), nullptr);
  const QList<QPointF> upper = plot.sigmaBand()->upperSeries()->points();
  const QList<QPointF> lower = plot.sigmaBand()->lowerSeries()->points();
  // The band is the count plus and minus its sigma: 100 with 10 gives 110 and 90. At 20.5 the
  // unknown sigma counts as zero, so upper and lower meet at 400 and the band keeps one point per
  // measured point.
  EXPECT_EQ(upper, (QList<QPointF>{{20.0, 110.0}, {20.5, 400.0}, {21.0, 930.0}, {21.5, 110.0}}));
  EXPECT_EQ(lower, (QList<QPointF>{{20.0, 90.0}, {20.5, 400.0}, {21.0, 870.0}, {21.5, 90.0}}));
  EXPECT_EQ(plot.intensitySeries()->count(), 4);
  EXPECT_GE(plot.intensityAxis()->max(), 930.0);

  // A scan without sigmas has no band, even after one that had them.
  std::fill(scan->sigmas.begin(), scan->sigmas.begin() + 4, 0.0F);
  plot.setScan(*scan);
  EXPECT_EQ(plot.sigmaBand(), nullptr);
  EXPECT_EQ(plot.intensitySeries()->count(), 4);
}

TEST(ScanWindow, ListsTheNotesUnderThePlot) {
  ScanWindow window;
  auto scan = std::make_unique<PowderPattern>();
  scan->pointCount = 2;
  scan->twoThetaStep = 1.0F;
  const std::vector<std::string> notes{"first note", "second note"};
  window.showScan(*scan, "/data/quartz.uxd", notes);
  // Only the file name goes into the title, without its folder.
  EXPECT_EQ(window.windowTitle(), "Scan as read: quartz.uxd");
  ASSERT_EQ(window.notes().count(), 2);
  EXPECT_EQ(window.notes().item(0)->text(), "first note");
  EXPECT_EQ(window.notes().item(1)->text(), "second note");
  // Showing a scan replaces the notes of the previous one, and an empty list hides the widget.
  window.showScan(*scan, "/data/quartz.uxd", {});
  EXPECT_EQ(window.notes().count(), 0);
  EXPECT_TRUE(window.notes().isHidden());
}

// Tick labels as standard strings, which compare directly with the expected lists and print
// readably when a test fails.
std::vector<std::string> Labels(const std::vector<AxisTick>& ticks) {
  std::vector<std::string> labels;
  for (const AxisTick& tick : ticks) labels.push_back(tick.label.toStdString());
  return labels;
}

std::vector<std::string> Labels(const QStringList& list) {
  std::vector<std::string> labels;
  for (const QString& label : list) labels.push_back(label.toStdString());
  return labels;
}

TEST(RoundTicks, StepByOneTwoOrFiveTimesAPowerOfTenWithTheDigitsTheStepNeeds) {
  struct Case {
    double from;
    double to;
    // Limits the steps that fit into the range, not the marks. From 26.5 to 26.8 with 6, a step of
    // 0.05 fits six times and gives seven marks; from 5.00836 to 80.1 with 8, a step of 5 would
    // fit 15 times, so 10 is taken.
    int most;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases{
      {5.00836, 80.1, 8, {"10", "20", "30", "40", "50", "60", "70", "80"}},
      {0.0, 3630.36, 6, {"0", "1000", "2000", "3000"}},
      {26.5, 26.8, 6, {"26.50", "26.55", "26.60", "26.65", "26.70", "26.75", "26.80"}},
      {-12.0, 7.0, 4, {"-10", "-5", "0", "5"}},
      {0.0012, 0.0047, 4, {"0.002", "0.003", "0.004"}},
      {-0.3, 0.25, 3, {"-0.2", "0.0", "0.2"}},
      {1000.0, 1000.0, 5, {"1000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " in " << c.most);
    const std::vector<AxisTick> ticks = RoundTicks(c.from, c.to, c.most);
    EXPECT_EQ(Labels(ticks), c.labels);
    for (const AxisTick& tick : ticks) {
      // Each mark stands at the value it reads.
      EXPECT_NEAR(tick.at, tick.label.toDouble(), 1e-12);
      // The small allowance absorbs rounding where a mark falls exactly on an end of the range, as
      // 26.50 does.
      EXPECT_GE(tick.at, c.from - 1e-12);
      EXPECT_LE(tick.at, c.to + 1e-12);
    }
  }
  // A reversed range and one with a NaN end give no ticks, while a range of zero width at a round
  // value, in the table above, gives one.
  EXPECT_TRUE(RoundTicks(3.0, 1.0, 5).empty());
  EXPECT_TRUE(RoundTicks(0.0, std::nan(""), 5).empty());
  // A view far narrower than its distance from zero has no steps to count; counts as large as a
  // float holds are still marked from zero.
  EXPECT_TRUE(RoundTicks(1e30, 1e30 + 1e15, 5).empty());
  // Three steps of 1e38 make four marks. This case stands apart from the table because an absolute
  // tolerance of 1e-12 means nothing at this size.
  EXPECT_EQ(Labels(RoundTicks(0.0, 3e38, 3)),
            (std::vector<std::string>{"0", "1e+38", "2e+38", "3e+38"}));
}

TEST(IntensityTicks, DecadesOnTheLogarithmAndRoundSquaresOnTheSquareRoot) {
  struct Case {
    double from;  // as drawn on the scale
    double to;
    IntensityScale scale;
    // As in RoundTicks, the limit is on steps. On the square root they are counted between roots:
    // 0 to 3630 is drawn from 0 to about 60.25, a root step of 10 would fit just over six times,
    // so 20 is used and the marks read 0, 400, 1600 and 3600.
    int most;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases{
      {0.0,
       std::log10(20000.0),
       IntensityScale::logarithmic,
       6,
       {"1", "10", "100", "1000", "10000"}},
      {-1.0, std::log10(700.0), IntensityScale::logarithmic, 6, {"0.1", "1", "10", "100"}},
      // Many decades: every other one.
      {0.0, 9.0, IntensityScale::logarithmic, 5, {"1", "100", "10000", "1000000", "1e+08"}},
      // Less than three decades: 1, 2 and 5 of each.
      {0.0, std::log10(60.0), IntensityScale::logarithmic, 6, {"1", "2", "5", "10", "20", "50"}},
      // Zoomed into the top of a peak: round counts.
      {std::log10(3162.0),
       std::log10(3311.0),
       IntensityScale::logarithmic,
       6,
       {"3200", "3250", "3300"}},
      {0.0, std::sqrt(3630.0), IntensityScale::squareRoot, 6, {"0", "400", "1600", "3600"}},
      {0.0, 1.6, IntensityScale::squareRoot, 4, {"0.00", "0.25", "1.00", "2.25"}},
      {-4.0,
       4.0,
       IntensityScale::squareRoot,
       9,
       {"-16", "-9", "-4", "-1", "0", "1", "4", "9", "16"}},
      {0.0, 3630.0, IntensityScale::linear, 6, {"0", "1000", "2000", "3000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
    const std::vector<AxisTick> ticks = IntensityTicks(c.from, c.to, c.scale, c.most);
    EXPECT_EQ(Labels(ticks), c.labels);
    for (const AxisTick& tick : ticks) {
      // Each mark stands where its count is drawn.
      EXPECT_NEAR(tick.at, ScaledIntensity(tick.label.toDouble(), c.scale, 0.01), 1e-9);
    }
  }
}

// The floor has to be strictly lower than the smallest positive count, or that count would be
// drawn level with the zeros. Hence 12 gives 10, but 10 gives 1 and 1 gives 0.1. Negative counts
// are ignored, and without a positive count the floor is 0.1.
TEST(LogarithmicFloor, IsTheDecadeBelowTheSmallestPositiveCount) {
  struct Case {
    std::vector<double> counts;
    double floor;
  };
  const std::vector<Case> cases{
      {{0.0, 3.0, 250.0}, 1.0}, {{10.0, 0.0}, 1.0}, {{1.0, 5.0}, 0.1}, {{0.5}, 0.1},
      {{-5.0, 12.0}, 10.0},     {{0.0, 0.0}, 0.1},  {{}, 0.1},         {{0.02, 9e5}, 0.01},
  };
  for (const Case& c : cases) {
    const double floor = LogarithmicFloor(c.counts);
    EXPECT_DOUBLE_EQ(floor, c.floor);
    for (const double count : c.counts) {
      if (count > 0.0) {
        EXPECT_LT(floor, count);
      }
    }
  }
}

TEST(DSpacing, FollowsBraggsLawForKnownReflections) {
  struct Case {
    double twoTheta;
    double wavelength;
    double d;  // tabulated
  };
  const std::vector<Case> cases{
      {28.443, 1.5405929, 3.1356},  // silicon 111, Cu K-alpha1
      {26.639, 1.540598, 3.3435},   // quartz 101
      {21.358, 1.5405929, 4.1569},  // LaB6 100
      {47.303, 1.5405929, 1.9201},  // silicon 220
      {56.123, 1.5405929, 1.6375},  // silicon 311
  };
  for (const Case& c : cases) {
    const std::optional<double> d = DSpacing(c.twoTheta, c.wavelength);
    ASSERT_TRUE(d.has_value()) << c.twoTheta;
    EXPECT_NEAR(*d, c.d, 5e-4) << c.twoTheta;
  }
  // No spacing comes back for a wavelength or angle that is zero, negative or NaN, nor for an
  // angle beyond 180. At an angle of zero the sine would be zero and the division meaningless.
  for (const auto& [twoTheta, wavelength] :
       std::vector<std::pair<double, double>>{{30.0, 0.0},
                                              {30.0, -1.54},
                                              {0.0, 1.54},
                                              {-5.0, 1.54},
                                              {190.0, 1.54},
                                              {std::nan(""), 1.54},
                                              {30.0, std::nan("")}}) {
    EXPECT_FALSE(DSpacing(twoTheta, wavelength).has_value()) << twoTheta << " " << wavelength;
  }
  EXPECT_NEAR(*DSpacing(180.0, 1.54), 0.77, 1e-12);  // back reflection: half the wavelength
}

// Angle and spacing are rounded to four decimals, so 3.343466 reads 3.3435, while the count drops
// needless zeros. Without a spacing its whole part goes, letter and unit included.
TEST(ReadoutText, ShowsTwoThetaTheSpacingWhenKnownAndTheCount) {
  EXPECT_EQ(ReadoutText({26.64, 3.343466, 3630.0}).toStdString(),
            "2θ 26.6400°   d 3.3435 Å   intensity 3630");
  EXPECT_EQ(ReadoutText({10.0, std::nullopt, 12.5}).toStdString(), "2θ 10.0000°   intensity 12.5");
}

// The labels of an axis read values evenly spaced by a round step, each with no more decimals
// than the step has.
void ExpectRoundMarks(const QStringList& labels) {
  // The step is taken from the first two labels, so with fewer there is nothing to measure and the
  // helper stops here.
  ASSERT_GE(labels.size(), 2) << labels.join(' ').toStdString();
  const double step = labels[1].toDouble() - labels[0].toDouble();
  // The nudge of 1e-9 guards against subtraction error. 60.00 minus 59.99 comes out slightly below
  // 0.01, and its logarithm would otherwise be floored to -3, giving a mantissa near 10 instead of
  // 1.
  const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  const double mantissa = step / power;
  EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
              std::abs(mantissa - 5) < 1e-9)
      << step;
  // A step of 0.01 calls for two decimals, one of 20 for none; the maximum with 0 covers steps of
  // 1 and more.
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  for (qsizetype i = 0; i < labels.size(); ++i) {
    const QString& label = labels[i];
    EXPECT_NEAR(label.toDouble(), labels[0].toDouble() + static_cast<double>(i) * step,
                step * 1e-9);
    const qsizetype point = label.indexOf('.');
    EXPECT_EQ(point < 0 ? 0 : label.size() - point - 1, decimals) << label.toStdString();
  }
}

TEST_F(LongScanPlot, BothAxesAreMarkedByRoundValues) {
  ExpectRoundMarks(plot.twoThetaLabels());
  ExpectRoundMarks(plot.intensityLabels());
  // Marks sit at multiples of the step, not at the edge of the scan: it starts at 10, yet the
  // first mark reads 20.
  EXPECT_EQ(plot.twoThetaLabels().constFirst(), "20");
  EXPECT_EQ(plot.intensityLabels().constFirst(), "0");
  // A taller plot has room for more marks, a shorter one for fewer.
  const qsizetype marks = plot.intensityLabels().size();
  plot.resize(820, 1000);
  // A resize takes effect through the event loop, so the test keeps processing events until the
  // number of marks changes, for at most 20 seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return plot.intensityLabels().size() > marks; }, 20000));
  ExpectRoundMarks(plot.intensityLabels());
  plot.resize(820, 200);
  EXPECT_TRUE(QTest::qWaitFor([&] { return plot.intensityLabels().size() < marks; }, 20000));
  ExpectRoundMarks(plot.intensityLabels());
  // Zoomed in, the marks follow the view with finer round steps.
  plot.twoThetaAxis()->setRange(59.98736, 60.04112);
  // No events are processed between setting the range and reading the labels, so the plot has to
  // update its marks within the range change itself.
  ExpectRoundMarks(plot.twoThetaLabels());
  for (const QString& label : plot.twoThetaLabels()) {
    EXPECT_GE(label.toDouble(), 59.98736);
    EXPECT_LE(label.toDouble(), 60.04112);
  }
}

TEST_F(LongScanPlot, ARightClickZoomsOutToTwiceTheRangeButNeverBeyondTheScan) {
  QValueAxis& twoTheta = *plot.twoThetaAxis();
  const double fullFrom = twoTheta.min();
  const double fullTo = twoTheta.max();
  twoTheta.setRange(50.0, 60.0);
  const QPoint middle = plot.viewport()->rect().center();
  QTest::mouseClick(plot.viewport(), Qt::RightButton, Qt::NoModifier, middle);
  // The range doubles about its own centre: 50 to 60 is 10 wide around 55 and becomes 20 wide, 45
  // to 65.
  EXPECT_NEAR(twoTheta.min(), 45.0, 1e-9);
  EXPECT_NEAR(twoTheta.max(), 65.0, 1e-9);
  // Against the start of the scan the range grows at its other end only.
  twoTheta.setRange(12.0, 22.0);
  QTest::mouseClick(plot.viewport(), Qt::RightButton, Qt::NoModifier, middle);
  // Doubling 12 to 22 about 17 would give 7 to 27. The scan starts at 10, so the view is moved to
  // 10 to 30 and keeps its width of 20.
  EXPECT_DOUBLE_EQ(twoTheta.min(), fullFrom);
  EXPECT_NEAR(twoTheta.max(), 30.0, 1e-9);
  // From 20 degrees wide, three clicks reach the whole scan by way of 40 and 80. The remaining
  // ones show that further clicks neither pass the ends nor shift the view.
  for (int click = 0; click < 8; ++click) {
    QTest::mouseClick(plot.viewport(), Qt::RightButton, Qt::NoModifier, middle);
    EXPECT_GE(twoTheta.min(), fullFrom);
    EXPECT_LE(twoTheta.max(), fullTo);
    EXPECT_GE(plot.intensityAxis()->min(), 0.0);  // the counts are all positive
  }
  EXPECT_DOUBLE_EQ(twoTheta.min(), fullFrom);
  EXPECT_DOUBLE_EQ(twoTheta.max(), fullTo);
  // The intensity axis starts at zero although the lowest count of the scan is 200.
  EXPECT_DOUBLE_EQ(plot.intensityAxis()->min(), 0.0);
  EXPECT_GE(plot.intensityAxis()->max(), scan->intensities[50000]);
}

// A short scan of the counts given, from 2-theta 20 in steps of 0.5.
std::unique_ptr<PowderPattern> ShortScan(const std::vector<float>& counts) {
  auto p = std::make_unique<PowderPattern>();
  // The counts must fit the pattern's capacity, since they are copied into its fixed storage
  // without a check.
  p->pointCount = static_cast<int>(counts.size());
  p->twoThetaStart = 20.0F;
  p->twoThetaStep = 0.5F;
  std::copy(counts.begin(), counts.end(), p->intensities.begin());
  return p;
}

// Heights as drawn on the current scale, not counts. The scans used with it are short enough to be
// drawn whole, so an index here is also the index of the measured point.
std::vector<double> DrawnHeights(const ScanPlot& plot) {
  std::vector<double> heights;
  for (const QPointF& point : plot.intensitySeries()->points()) heights.push_back(point.y());
  return heights;
}

// Collects what Qt warns of while it lives.
struct QtWarnings {
  // Installing a handler returns the one before it, which the destructor puts back, so the capture
  // ends with the scope of the object.
  QtWarnings() { previous = qInstallMessageHandler(&Collect); }
  ~QtWarnings() { qInstallMessageHandler(previous); }
  // A copy would restore the earlier handler a second time when destroyed, possibly while another
  // object is still collecting.
  QtWarnings(const QtWarnings&) = delete;
  QtWarnings& operator=(const QtWarnings&) = delete;
  // Static because Qt takes a plain function pointer, which has no object to write to. Debug and
  // info messages are dropped, and nothing is passed on to the previous handler.
  static void Collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) seen().push_back(message.toStdString());
  }
  static std::vector<std::string>& seen() {
    // Shared by all objects of this type and kept after they are gone, so a test has to clear it
    // before it starts to collect.
    static std::vector<std::string> messages;
    return messages;
  }
  QtMessageHandler previous;
};

TEST(ScanPlot, TheLogarithmDrawsZeroAndNegativeCountsOnAFloorBelowTheSmallestCount) {
  QtWarnings warnings;
  QtWarnings::seen().clear();
  ScanPlot plot;
  plot.resize(600, 400);
  plot.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
  // The smallest positive count is 3, which puts the floor at 1. Its logarithm is 0, and that is
  // where the two zeros and the -7 are drawn.
  const auto scan = ShortScan({0, 3, 120, 0, -7, 4500});
  plot.setScan(*scan);
  plot.setIntensityScale(IntensityScale::logarithmic);
  QApplication::processEvents();
  const std::vector<double> expected{0.0, std::log10(3.0),   std::log10(120.0), 0.0,
                                     0.0, std::log10(4500.0)};
  const std::vector<double> drawn = DrawnHeights(plot);
  ASSERT_EQ(drawn.size(), expected.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_NEAR(drawn[i], expected[i], 1e-12) << i;
  EXPECT_LE(plot.intensityAxis()->min(), 0.0);
  EXPECT_GE(plot.intensityAxis()->max(), std::log10(4500.0));
  EXPECT_EQ(Labels(plot.intensityLabels()), (std::vector<std::string>{"1", "10", "100", "1000"}));

  // Only zeros: drawn on the floor of 0.1, on an axis that still has a height.
  const auto zeros = ShortScan({0, 0, 0});
  // The logarithmic scale chosen earlier stays in force for a new scan. The floor of 0.1 is drawn
  // at -1, and since the points share that one height the axis has to widen itself to have a
  // range.
  plot.setScan(*zeros);
  QApplication::processEvents();
  for (const double height : DrawnHeights(plot)) EXPECT_DOUBLE_EQ(height, -1.0);
  EXPECT_LT(plot.intensityAxis()->min(), plot.intensityAxis()->max());
  EXPECT_TRUE(std::isfinite(plot.intensityAxis()->max()));
  EXPECT_FALSE(plot.intensityLabels().isEmpty());
  EXPECT_EQ(plot.intensityLabels().constFirst(), "0.1");
  // Covers both logarithmic drawings so far: taking the logarithm of zero or a negative count, or
  // an axis without height, must not reach Qt and make it complain.
  EXPECT_EQ(QtWarnings::seen(), std::vector<std::string>{});

  // Back on the linear scale the counts are drawn as read.
  plot.setIntensityScale(IntensityScale::linear);
  plot.setScan(*scan);
  EXPECT_EQ(DrawnHeights(plot), (std::vector<double>{0, 3, 120, 0, -7, 4500}));
  // On the linear scale a negative count pulls the axis below zero, which is otherwise where it
  // starts.
  EXPECT_DOUBLE_EQ(plot.intensityAxis()->min(), -7.0);
}

TEST(ScanPlot, TheSquareRootDrawsTheRootOfEachCountAndItsSigmas) {
  ScanPlot plot;
  plot.resize(600, 400);
  auto scan = ShortScan({0, 100, 400, 900, -16});
  const float sigmas[] = {1, 10, 20, 30, 4};
  std::copy(std::begin(sigmas), std::end(sigmas), scan->sigmas.begin());
  plot.setScan(*scan);
  plot.setIntensityScale(IntensityScale::squareRoot);
  // The root keeps the sign of its count, so -16 is drawn at -4 rather than becoming NaN.
  EXPECT_EQ(DrawnHeights(plot), (std::vector<double>{0, 10, 20, 30, -4}));
  ASSERT_NE(plot.sigmaBand(), nullptr);
  const QList<QPointF> upper = plot.sigmaBand()->upperSeries()->points();
  ASSERT_EQ(upper.size(), 5);
  // Sigmas are applied to the count before the root is taken: 100 + 10 gives the root of 110, and
  // -16 + 4 gives minus the root of 12.
  EXPECT_DOUBLE_EQ(upper[1].y(), std::sqrt(110.0));
  EXPECT_DOUBLE_EQ(upper[4].y(), -std::sqrt(12.0));
  // A band may cross zero: 0 - 1 is -1, whose signed root is -1.
  EXPECT_DOUBLE_EQ(plot.sigmaBand()->lowerSeries()->points()[0].y(), -1.0);
  EXPECT_LE(plot.intensityAxis()->min(), -std::sqrt(20.0));
  EXPECT_GE(plot.intensityAxis()->max(), std::sqrt(920.0));
  // Marks in counts, evenly spaced on the drawn roots.
  const QStringList labels = plot.intensityLabels();
  ASSERT_GE(labels.size(), 3);
  for (const QString& label : labels) {
    // Whole roots show that the labels are squares, such as 100, 400 and 900, and not round counts
    // as on the linear scale.
    const double root = std::sqrt(std::abs(label.toDouble()));
    EXPECT_NEAR(root, std::round(root), 1e-9) << label.toStdString();
  }
}

// A quartz-like scan around the 101 reflection, measured with Cu K-alpha1.
std::unique_ptr<PowderPattern> QuartzScan(float wavelength) {
  auto p = std::make_unique<PowderPattern>();
  p->pointCount = 60;
  p->twoThetaStart = 26.0F;
  p->twoThetaStep = 0.02F;
  p->wavelength1 = wavelength;
  // The counts rise by 10 from point to point, so a count in the readout names its point: 420 is
  // index 32 at 26.64 degrees, and 650 is index 55 at 27.1.
  for (std::size_t k = 0; k < 60; ++k) p->intensities[k] = static_cast<float>(100 + 10 * k);
  return p;
}

// Each test calls show with its own scan before it points at or reads the plot. The file path
// lends its folder and name to the window. Members are destroyed in reverse order, so the window
// goes before the temporary folder.
struct ShownScanWindow : ::testing::Test {
  void show(const PowderPattern& scan) {
    window.resize(700, 520);
    window.showScan(scan, dir.file("quartz.uxd"), {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Moves the pointer over the plot to a 2-theta, halfway up.
  void pointAt(double twoTheta) {
    ScanPlot& plot = window.plot();
    // Half the height of the axis keeps the pointer inside the plot area whatever the count at
    // that angle, because the readout picks its point by 2-theta.
    const double height = (plot.intensityAxis()->min() + plot.intensityAxis()->max()) / 2.0;
    // Values become chart positions, then scene positions, and finally viewport pixels, where the
    // mouse is moved. This needs a laid-out chart, hence a window that is already shown.
    const QPointF scene = plot.chart()->mapToScene(
        plot.chart()->mapToPosition(QPointF(twoTheta, height), plot.intensitySeries()));
    QTest::mouseMove(plot.viewport(), plot.mapFromScene(scene));
  }
  test::TempDir dir;
  ScanWindow window;
};

TEST_F(ShownScanWindow, TheReadoutShowsThePointUnderThePointerWithItsSpacing) {
  const auto scan = QuartzScan(1.540598F);
  show(*scan);
  const QString hint = window.readout().text();
  EXPECT_EQ(hint, "Point at the plot to read a measured point");
  pointAt(26.641);  // nearest the point at 26.64, the 33rd
  EXPECT_EQ(window.readout().text().toStdString(), "2θ 26.6400°   d 3.3435 Å   intensity 420");
  pointAt(27.1);
  EXPECT_EQ(window.readout().text().toStdString(), "2θ 27.1000°   d 3.2877 Å   intensity 650");
  // Off the plot the readout gives way to the hint again.
  QTest::mouseMove(window.plot().viewport(), QPoint(1, 1));
  EXPECT_EQ(window.readout().text(), hint);

  // Without a wavelength there is no spacing to show.
  const auto unknown = QuartzScan(0.0F);
  window.showScan(*unknown, dir.file("quartz.uxd"), {});
  // Lets the chart settle after the new scan, since pointAt converts values to pixels by its
  // current layout.
  QApplication::processEvents();
  pointAt(26.641);
  EXPECT_EQ(window.readout().text().toStdString(), "2θ 26.6400°   intensity 420");
}

TEST_F(ShownScanWindow, TheScaleIsChosenOnTheWindow) {
  const auto scan = QuartzScan(1.540598F);
  show(*scan);
  QComboBox& scale = window.scaleChoice();
  ASSERT_EQ(scale.count(), 3);
  // Index 0 comes last so that choosing it is a change from 2; a combo box does not signal a
  // choice that is already current.
  const std::vector<std::pair<int, IntensityScale>> choices{{1, IntensityScale::logarithmic},
                                                            {2, IntensityScale::squareRoot},
                                                            {0, IntensityScale::linear}};
  for (const auto& [index, expected] : choices) {
    scale.setCurrentIndex(index);
    EXPECT_EQ(window.plot().intensityScale(), expected) << scale.currentText().toStdString();
    // Point 5 has the count 150. The smallest count of the scan is 100, so the floor passed for
    // the logarithm is 10 and leaves 150 as it is.
    EXPECT_DOUBLE_EQ(DrawnHeights(window.plot())[5],
                     ScaledIntensity(150.0, expected, LogarithmicFloor(std::vector{100.0})));
  }
}

TEST_F(ShownScanWindow, ThePlotIsSavedAsPngAndSvgAndCopied) {
  const auto scan = QuartzScan(1.540598F);
  show(*scan);
  ScanPlot& plot = window.plot();
  const QString png = QString::fromStdString(dir.file("plot.png"));
  ASSERT_TRUE(plot.savePicture(png));
  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), plot.size());

  // The capital letters check that the format follows from the extension whatever its case.
  const std::string svg = dir.file("plot.SVG");
  ASSERT_TRUE(plot.savePicture(QString::fromStdString(svg)));
  const std::string drawing = test::ReadFile(svg);
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // file begins.
  EXPECT_EQ(drawing.rfind("<?xml", 0), 0U);
  EXPECT_NE(drawing.find("<svg"), std::string::npos);
  EXPECT_NE(drawing.find("<polyline"), std::string::npos);  // lines, not pixels
  EXPECT_TRUE(QSvgRenderer(QString::fromStdString(svg)).isValid());

  // A folder that does not exist: nothing is written, and the caller hears of it.
  const QString nowhere = QString::fromStdString(dir.file("missing/plot.png"));
  EXPECT_FALSE(plot.savePicture(nowhere));
  EXPECT_FALSE(QFileInfo::exists(nowhere));

  // Emptied first, so an image found afterwards can only come from the copy action.
  QGuiApplication::clipboard()->clear();
  window.copyAction().trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), plot.size());
}

TEST_F(ShownScanWindow, SaveAsksForTheFileBesideTheScan) {
  const auto scan = QuartzScan(1.540598F);
  show(*scan);
  const std::string chosen = dir.file("figure.svg");
  QString offered;
  // Registered before the action is triggered, as the dialog is answered while the trigger call is
  // still running. The name on offer is stored outside the handler so that it can be checked
  // afterwards.
  test::AnswerWindow<QFileDialog>([&](QFileDialog& dialog) {
    offered = dialog.selectedFiles().value(0);
    dialog.selectFile(QString::fromStdString(chosen));
    // accept is protected in QFileDialog but public in QDialog. The call through the base still
    // reaches the file dialog's own version, because the function is virtual.
    static_cast<QDialog&>(dialog).accept();
  });
  window.saveAction().trigger();
  // The suggestion keeps the folder and base name of the scan and swaps its extension for png. The
  // file chosen instead ends in svg, and that decides what is written.
  EXPECT_EQ(offered.toStdString(), dir.file("quartz.png"));
  EXPECT_NE(test::ReadFile(chosen).find("<svg"), std::string::npos);
}
}  // namespace
}  // namespace kavit
