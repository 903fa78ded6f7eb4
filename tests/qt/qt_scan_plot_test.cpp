// The plot of the scan as read: what it draws of long and short scans, and how it zooms.

#include <gtest/gtest.h>

#include <QAreaSeries>
#include <QLineSeries>
#include <QListWidget>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ui/qt/scan_plot.h"

namespace kavit {
namespace {

TEST(DrawnPoints, AFewPointsAreAllDrawnManyOnlyByTheirExtremesPerColumn) {
  // A saw of 1000 values with one spike and one dip that no column may lose.
  std::vector<double> saw(1000);
  for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<double>(i % 10);
  saw[537] = 100.0;
  saw[812] = -50.0;
  struct Case {
    std::size_t first;
    std::size_t last;
    std::size_t columns;
    ColumnKeep keep;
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
    EXPECT_EQ(std::adjacent_find(drawn.begin(), drawn.end()), drawn.end());
    const auto has = [&](std::size_t i) {
      return std::find(drawn.begin(), drawn.end(), i) != drawn.end();
    };
    const bool all = c.last - c.first + 1 <= (c.keep == ColumnKeep::both ? 2 : 1) * c.columns;
    if (all) {
      EXPECT_EQ(drawn.size(), c.last - c.first + 1);
    }
    if (c.first <= 537 && 537 <= c.last && c.keep != ColumnKeep::lowest) {
      EXPECT_TRUE(has(537));
    }
    if (c.first <= 812 && 812 <= c.last && c.keep != ColumnKeep::highest) {
      EXPECT_TRUE(has(812));
    }
  }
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
    const double offset = (static_cast<double>(k) - 50000.0) / 40.0;
    p->intensities[k] = static_cast<float>(200.0 + 10.0 * static_cast<double>(k % 3) +
                                           50000.0 * std::exp(-offset * offset));
  }
  return p;
}

double Position(const PowderPattern& p, std::size_t k) {
  return static_cast<double>(p.twoThetaStart) +
         static_cast<double>(k) * static_cast<double>(p.twoThetaStep);
}

double HighestDrawn(const QLineSeries& series) {
  double highest = 0;
  for (const QPointF& point : series.points()) highest = std::max(highest, point.y());
  return highest;
}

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
  EXPECT_LE(drawn.count(), 2 * columns + 2);
  EXPECT_DOUBLE_EQ(drawn.at(0).x(), Position(*scan, 0));
  EXPECT_DOUBLE_EQ(drawn.at(drawn.count() - 1).x(), Position(*scan, 99999));
  EXPECT_FLOAT_EQ(static_cast<float>(HighestDrawn(drawn)), scan->intensities[50000]);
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
  QWheelEvent wheel(peak, plot.mapToGlobal(peak), QPoint(), QPoint(0, 5 * 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(plot.viewport(), &wheel);
  EXPECT_GT(twoTheta.min(), fullFrom);
  EXPECT_LT(twoTheta.max(), fullTo);
  EXPECT_LT(twoTheta.min(), 60.0);
  EXPECT_GT(twoTheta.max(), 60.0);
  EXPECT_LT(twoTheta.max() - twoTheta.min(), 0.4 * (fullTo - fullFrom));
  // Drawn again for the view: the points just beyond its edges and the peak, few per column.
  const QLineSeries& drawn = *plot.intensitySeries();
  EXPECT_LE(drawn.at(0).x(), twoTheta.min());
  EXPECT_GT(drawn.at(0).x(), twoTheta.min() - 2 * 0.001);
  EXPECT_GE(drawn.at(drawn.count() - 1).x(), twoTheta.max());
  EXPECT_GE(plot.intensityAxis()->max(), HighestDrawn(drawn));

  // A rectangle dragged across the middle of the plot zooms into it.
  const double wheelFrom = twoTheta.min();
  const double wheelTo = twoTheta.max();
  const QRectF area = plot.chart()->plotArea();
  const QPoint from = plot.mapFromScene(area.topLeft() + QPointF(area.width() * 0.4, 10));
  const QPoint to = plot.mapFromScene(area.bottomLeft() + QPointF(area.width() * 0.6, -10));
  QTest::mousePress(plot.viewport(), Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(plot.viewport(), to);
  QTest::mouseRelease(plot.viewport(), Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_GT(twoTheta.min(), wheelFrom);
  EXPECT_LT(twoTheta.max(), wheelTo);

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
  EXPECT_EQ(window.windowTitle(), "Scan as read: quartz.uxd");
  ASSERT_EQ(window.notes().count(), 2);
  EXPECT_EQ(window.notes().item(0)->text(), "first note");
  EXPECT_EQ(window.notes().item(1)->text(), "second note");
  window.showScan(*scan, "/data/quartz.uxd", {});
  EXPECT_EQ(window.notes().count(), 0);
  EXPECT_TRUE(window.notes().isHidden());
}

}  // namespace
}  // namespace kavit
