#pragma once

#include <QChartView>
#include <QWidget>
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/powder_pattern.h"

class QAreaSeries;
class QLabel;
class QLineSeries;
class QListWidget;
class QValueAxis;

namespace kavit {

// Which values of each pixel column a drawing keeps.
enum class ColumnKeep { lowest, highest, both };

// The indices, in order, of the values that draw values[first, last] across `columns` pixel
// columns: all of them when there are no more than the columns can show, else for each column
// its lowest, its highest or both (in the order they come), and always the first and the last.
// The values themselves are left alone: only the drawing is thinned.
std::vector<std::size_t> DrawnPoints(std::span<const double> values, std::size_t first,
                                     std::size_t last, std::size_t columns, ColumnKeep keep);

// The scan as read: intensity against 2-theta, with a band of one sigma either side where the
// scan has sigmas. The mouse wheel zooms 2-theta around the pointer (the intensity axis follows
// what is in view), a dragged rectangle zooms into it, a double click shows the whole scan again.
// However many points the scan has, only a few per pixel column are drawn.
class ScanPlot final : public QChartView {
 public:
  explicit ScanPlot(QWidget* parent = nullptr);

  // Keeps a copy of the scan's points and shows all of it.
  void setScan(const PowderPattern& pattern);
  void resetZoom();

  std::size_t pointCount() const { return twoTheta_.size(); }
  QLineSeries* intensitySeries() const { return intensities_; }
  // Null when the scan has no sigmas.
  QAreaSeries* sigmaBand() const { return band_; }
  QValueAxis* twoThetaAxis() const { return twoThetaAxis_; }
  QValueAxis* intensityAxis() const { return intensityAxis_; }

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void redraw();
  std::size_t columns() const;
  // The indices of the points from the last at or before `from` to the first at or after `to`.
  std::pair<std::size_t, std::size_t> pointsWithin(double from, double to) const;
  // The lowest and highest value drawn between two 2-theta values, sigmas included.
  std::pair<double, double> intensityRange(double from, double to) const;
  void fitIntensityAxis(double from, double to);
  // The 2-theta range of the whole scan.
  std::pair<double, double> fullRange() const;

  std::vector<double> twoTheta_;
  std::vector<double> intensity_;
  std::vector<double> upper_;  // intensity + sigma; empty without sigmas
  std::vector<double> lower_;
  bool constantStep_ = false;  // the positions rise by one step from point to point
  QLineSeries* intensities_;
  QLineSeries* upperLine_;
  QLineSeries* lowerLine_;
  QAreaSeries* band_ = nullptr;
  QValueAxis* twoThetaAxis_;
  QValueAxis* intensityAxis_;
};

// The window shown beside the dataset parameters: the plot, and under it the notes on the
// conversion (what the reading assumed, what the output format will not hold).
class ScanWindow final : public QWidget {
 public:
  explicit ScanWindow(QWidget* parent = nullptr);

  // Shows the scan (a copy: the pattern is not looked at again), read from the file `source`,
  // and the notes.
  void showScan(const PowderPattern& pattern, std::string_view source,
                std::span<const std::string> notes);

  ScanPlot& plot() { return *plot_; }
  QListWidget& notes() { return *notes_; }

 private:
  ScanPlot* plot_;
  QLabel* heading_;
  QListWidget* notes_;
};

}  // namespace kavit
