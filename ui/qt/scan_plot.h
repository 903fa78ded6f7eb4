#pragma once

#include <QChartView>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/powder_pattern.h"

class QAction;
class QAreaSeries;
class QCategoryAxis;
class QComboBox;
class QLabel;
class QLineSeries;
class QListWidget;
class QToolButton;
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

// The marks along an axis: where each stands (in the axis's own values) and what it reads.
struct AxisTick {
  double at;
  QString label;
};

// Round marks between two values, no more than `most` steps apart end to end: a step of 1, 2 or 5
// times a power of ten, each label with just the decimals that step needs (5, 10, 15; 26.50,
// 26.55).
std::vector<AxisTick> RoundTicks(double from, double to, int most);

// How intensities are drawn. The logarithm shows weak peaks beside strong ones; the square root
// gives counting noise the same height everywhere.
enum class IntensityScale { linear, logarithmic, squareRoot };

// The lowest count drawn on the logarithmic scale, where zero and negative counts are drawn: the
// decade just below the smallest positive count, so that every count keeps its place and the
// floor sits on a mark; 0.1 when no count is positive.
double LogarithmicFloor(std::span<const double> counts);

// Where a count is drawn on the scale (the floor as above, used by the logarithm only).
double ScaledIntensity(double count, IntensityScale scale, double floor);

// Round marks for intensities drawn on the scale between two drawn values (as ScaledIntensity
// gives them), labelled in counts: 1, 10, 100 on the logarithm; squares (0, 100, 400, 900) on
// the square root, so that the marks stand evenly.
std::vector<AxisTick> IntensityTicks(double from, double to, IntensityScale scale, int most);

// The spacing of the lattice planes that reflect at 2-theta (degrees) for the wavelength
// (Bragg: d = lambda / (2 sin theta)); none without a wavelength (0 or less) or outside
// 0 < 2-theta <= 180.
std::optional<double> DSpacing(double twoTheta, double wavelength);

// A point of the scan as the readout shows it.
struct Readout {
  double twoTheta;
  std::optional<double> dSpacing;  // in the unit of the wavelength (Å)
  double intensity;
};
QString ReadoutText(const Readout& readout);

// The scan as read: intensity against 2-theta, with a band of one sigma either side where the
// scan has sigmas. The mouse wheel zooms 2-theta around the pointer (the intensity axis follows
// what is in view), a dragged rectangle zooms into it, a right click zooms out to twice the range
// and a double click shows the whole scan again; no zoom goes beyond the scan. However many
// points the scan has, only a few per pixel column are drawn.
class ScanPlot final : public QChartView {
 public:
  explicit ScanPlot(QWidget* parent = nullptr);

  // Keeps a copy of the scan's points and shows all of it.
  void setScan(const PowderPattern& pattern);
  void resetZoom();
  // Twice the 2-theta range in view, around its middle, within the scan.
  void zoomOut();

  void setIntensityScale(IntensityScale scale);
  IntensityScale intensityScale() const { return scale_; }

  // The point of the scan nearest the pointer at a position of the view, when it is over the
  // plot.
  std::optional<Readout> readoutAt(const QPoint& viewPosition) const;
  // Called with the readout as the pointer moves over the plot, and with none when it leaves.
  void setReadoutListener(std::function<void(const std::optional<Readout>&)> listener) {
    readoutListener_ = std::move(listener);
  }

  // The plot as a picture: PNG, or SVG when the file name ends in .svg. False when the file could
  // not be written.
  bool savePicture(const QString& path);
  QImage picture();
  void copyPicture();

  std::size_t pointCount() const { return twoTheta_.size(); }
  QLineSeries* intensitySeries() const { return intensities_; }
  // Null when the scan has no sigmas.
  QAreaSeries* sigmaBand() const { return band_; }
  QValueAxis* twoThetaAxis() const;
  // On the logarithm and the square root the axis holds the drawn values; its marks read counts.
  QValueAxis* intensityAxis() const;
  // The marks as the axes show them.
  QStringList twoThetaLabels() const;
  QStringList intensityLabels() const;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void redraw();
  void scaleIntensities();
  std::size_t columns() const;
  // The indices of the points from the last at or before `from` to the first at or after `to`.
  std::pair<std::size_t, std::size_t> pointsWithin(double from, double to) const;
  // The lowest and highest value drawn between two 2-theta values, sigmas included.
  std::pair<double, double> intensityRange(double from, double to) const;
  void fitIntensityAxis(double from, double to);
  // Keeps the view within the scan after a rectangle has zoomed it.
  void keepWithinScan();
  void markTwoTheta();
  void markIntensity();
  // The 2-theta range of the whole scan.
  std::pair<double, double> fullRange() const;
  std::size_t nearestPoint(double twoTheta) const;

  std::vector<double> twoTheta_;
  std::vector<double> intensity_;   // as read
  std::vector<double> upperCount_;  // intensity + sigma; empty without sigmas
  std::vector<double> lowerCount_;
  // As drawn on the scale.
  std::vector<double> shown_;
  std::vector<double> upper_;
  std::vector<double> lower_;
  bool constantStep_ = false;  // the positions rise by one step from point to point
  double wavelength_ = 0.0;
  IntensityScale scale_ = IntensityScale::linear;
  double logFloor_ = 0.1;
  QLineSeries* intensities_;
  QLineSeries* upperLine_;
  QLineSeries* lowerLine_;
  QAreaSeries* band_ = nullptr;
  QCategoryAxis* twoThetaAxis_;
  QCategoryAxis* intensityAxis_;
  std::function<void(const std::optional<Readout>&)> readoutListener_;
};

// The window shown beside the dataset parameters: the plot with its intensity scale, the readout
// of the point under the pointer, the picture saved or copied, and under it the notes on the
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
  QComboBox& scaleChoice() { return *scale_; }
  QLabel& readout() { return *readout_; }
  QToolButton& pictureButton() { return *picture_; }
  QAction& copyAction() { return *copy_; }
  QAction& saveAction() { return *save_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void savePicture();
  void fitNotes();

  ScanPlot* plot_;
  QComboBox* scale_;
  QLabel* readout_;
  QToolButton* picture_;
  QAction* copy_;
  QAction* save_;
  QLabel* heading_;
  QListWidget* notes_;
  QString source_;
};

}  // namespace kavit
