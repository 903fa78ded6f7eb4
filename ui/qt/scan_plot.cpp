#include "ui/qt/scan_plot.h"

#include <QAction>
#include <QAreaSeries>
#include <QBrush>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QList>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QResizeEvent>
#include <QSaveFile>
#include <QSizePolicy>
#include <QSvgGenerator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/text.h"

namespace kavit {

namespace {

constexpr float kLeastSigma = 0.001F;  // a smaller sigma means that none is known
constexpr double kWheelNotch = 120.0;
constexpr double kZoomPerNotch = 0.8;  // the share of the range left in view per notch
constexpr double kZoomOut = 2.0;       // the range in view grows so much per right click
constexpr int kFewestColumns = 16;
constexpr int kColumnsUnlaidOut = 800;  // before the chart has laid out its plot area
constexpr double kMargin = 0.05;        // of the intensity range, above the highest value
constexpr int kNoteRows = 5;
constexpr int kNotePadding = 4;
constexpr double kPixelsPerTwoThetaMark = 80.0;
constexpr double kPixelsPerIntensityMark = 45.0;
constexpr int kMarksUnlaidOut = 6;
constexpr double kNoPositiveCountFloor = 0.1;
constexpr double kCountableSteps = 1e15;  // well within a long long, and exact in a double

// Values a drawing can place: anything else is drawn at 0.
double Drawable(float value) { return std::isfinite(value) ? static_cast<double>(value) : 0.0; }

QList<QPointF> PointsAt(const std::vector<std::size_t>& indices, const std::vector<double>& x,
                        const std::vector<double>& y) {
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(indices.size()));
  for (const std::size_t i : indices) points.append(QPointF(x[i], y[i]));
  return points;
}

QString ReadoutHint() { return QStringLiteral("Point at the plot to read a measured point"); }

QString FromBytes(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A mark's value with the decimals asked for; never "-0".
QString MarkText(double value, int decimals) {
  if (std::abs(value) >= 1e7) return QString::number(value, 'g', 6);
  if (std::round(std::abs(value) * std::pow(10.0, decimals)) == 0.0) value = 0.0;
  return QString::number(value, 'f', decimals);
}

// A round step (1, 2 or 5 times a power of ten) that divides the span into at most `most` parts,
// with the decimals its marks need.
std::pair<double, int> RoundStep(double span, int most) {
  const double rough = span / std::max(most, 1);
  int exponent = static_cast<int>(std::floor(std::log10(rough)));
  const double power = std::pow(10.0, exponent);
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (span / (factor * power) <= most + 1e-9) return {factor * power, std::max(0, -exponent)};
  }
  ++exponent;
  return {std::pow(10.0, exponent), std::max(0, -exponent)};
}

QStringList LabelsOf(QCategoryAxis& axis) { return axis.categoriesLabels(); }

// The axis's marks, at the ticks within its range.
void SetMarks(QCategoryAxis& axis, const std::vector<AxisTick>& ticks) {
  const QStringList old = axis.categoriesLabels();
  for (const QString& label : old) axis.remove(label);
  axis.setStartValue(axis.min());
  for (const AxisTick& tick : ticks) {
    if (tick.at >= axis.min() && tick.at <= axis.max()) axis.append(tick.label, tick.at);
  }
}

int MarksAlong(double pixels, double perMark) {
  if (pixels < kFewestColumns) return kMarksUnlaidOut;
  return std::max(2, static_cast<int>(pixels / perMark));
}

}  // namespace

std::vector<AxisTick> RoundTicks(double from, double to, int most) {
  std::vector<AxisTick> ticks;
  if (!std::isfinite(from) || !std::isfinite(to) || from > to) return ticks;
  const double span = to - from;
  if (span <= 0.0) {
    ticks.push_back({from, QString::number(from, 'g', 7)});
    return ticks;
  }
  const auto [step, decimals] = RoundStep(span, most);
  // Counted in whole steps from zero, so that no sum of steps drifts off the round value; a view
  // so narrow beside its distance from zero that the steps cannot be counted is left unmarked.
  if (std::max(std::abs(from), std::abs(to)) / step > kCountableSteps) return ticks;
  const double slack = 1e-9 * step;
  const auto first = static_cast<long long>(std::ceil((from - slack) / step));
  const auto last = static_cast<long long>(std::floor((to + slack) / step));
  for (long long k = first; k <= last; ++k) {
    const double at = static_cast<double>(k) * step;
    ticks.push_back({at, MarkText(at, decimals)});
  }
  return ticks;
}

double LogarithmicFloor(std::span<const double> counts) {
  double smallest = std::numeric_limits<double>::infinity();
  for (const double count : counts) {
    if (count > 0.0 && count < smallest) smallest = count;
  }
  if (!std::isfinite(smallest)) return kNoPositiveCountFloor;
  return std::pow(10.0, std::ceil(std::log10(smallest)) - 1.0);
}

double ScaledIntensity(double count, IntensityScale scale, double floor) {
  switch (scale) {
    case IntensityScale::linear:
      return count;
    case IntensityScale::logarithmic:
      // Zero and negative counts (a subtracted background) have no logarithm: they lie on the
      // floor, below every positive count.
      return std::log10(std::max(count, floor));
    case IntensityScale::squareRoot:
      // Signed, so that a subtracted background still shows below zero.
      return std::copysign(std::sqrt(std::abs(count)), count);
  }
  return count;
}

namespace {

std::vector<AxisTick> DecadeTicks(double from, double to, int most) {
  std::vector<AxisTick> ticks;
  if (!std::isfinite(from) || !std::isfinite(to) || from > to) return ticks;
  const auto low = static_cast<int>(std::ceil(from - 1e-9));
  const auto high = static_cast<int>(std::floor(to + 1e-9));
  const int decades = high - low + 1;
  if (decades >= 3) {
    const int every = std::max(1, (decades + most - 1) / std::max(most, 1));
    for (int e = low; e <= high; e += every) {
      ticks.push_back({static_cast<double>(e), MarkText(std::pow(10.0, e), std::max(0, -e))});
    }
    return ticks;
  }
  // Less than three decades in view: 1, 2 and 5 of each.
  const auto first = static_cast<int>(std::floor(from));
  for (int e = first; e <= high; ++e) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      const double value = factor * std::pow(10.0, e);
      const double at = std::log10(value);
      if (at >= from - 1e-9 && at <= to + 1e-9) {
        ticks.push_back({at, MarkText(value, std::max(0, -e))});
      }
    }
  }
  if (ticks.size() >= 2) return ticks;
  // Zoomed into less than the step from 1 to 2 or 2 to 5: round counts, where they lie.
  ticks.clear();
  for (const AxisTick& count : RoundTicks(std::pow(10.0, from), std::pow(10.0, to), most)) {
    if (count.at > 0.0) ticks.push_back({std::log10(count.at), count.label});
  }
  return ticks;
}

}  // namespace

std::vector<AxisTick> IntensityTicks(double from, double to, IntensityScale scale, int most) {
  switch (scale) {
    case IntensityScale::linear:
      return RoundTicks(from, to, most);
    case IntensityScale::logarithmic:
      return DecadeTicks(from, to, most);
    case IntensityScale::squareRoot: {
      // Round steps of the drawn root: their squares are round counts, evenly spaced.
      std::vector<AxisTick> ticks = RoundTicks(from, to, most);
      if (ticks.size() < 2) return ticks;
      const double step = ticks[1].at - ticks[0].at;
      const int decimals = 2 * std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
      for (AxisTick& tick : ticks) {
        tick.label = MarkText(std::copysign(tick.at * tick.at, tick.at), decimals);
      }
      return ticks;
    }
  }
  return {};
}

std::optional<double> DSpacing(double twoTheta, double wavelength) {
  if (!std::isfinite(twoTheta) || !std::isfinite(wavelength) || !(wavelength > 0.0) ||
      !(twoTheta > 0.0) || twoTheta > 180.0) {
    return std::nullopt;
  }
  const double theta = twoTheta / 2.0 * std::numbers::pi / 180.0;
  return wavelength / (2.0 * std::sin(theta));
}

QString ReadoutText(const Readout& readout) {
  QString text = QStringLiteral("2θ %1°").arg(readout.twoTheta, 0, 'f', 4);
  if (readout.dSpacing) text += QStringLiteral("   d %1 Å").arg(*readout.dSpacing, 0, 'f', 4);
  text += QStringLiteral("   intensity %1").arg(QString::number(readout.intensity, 'g', 7));
  return text;
}

std::vector<std::size_t> DrawnPoints(std::span<const double> values, std::size_t first,
                                     std::size_t last, std::size_t columns, ColumnKeep keep) {
  std::vector<std::size_t> drawn;
  if (values.empty() || first > last || last >= values.size()) return drawn;
  const std::size_t count = last - first + 1;
  const std::size_t perColumn = keep == ColumnKeep::both ? 2 : 1;
  columns = std::max<std::size_t>(columns, 1);
  if (count <= perColumn * columns) {
    drawn.resize(count);
    for (std::size_t k = 0; k < count; ++k) drawn[k] = first + k;
    return drawn;
  }
  drawn.reserve(perColumn * columns + 2);
  drawn.push_back(first);
  for (std::size_t column = 0; column < columns; ++column) {
    // Column c takes the points whose offset k satisfies k * columns / count == c.
    const std::size_t from = first + (column * count + columns - 1) / columns;
    const std::size_t to =
        std::min(last + 1, first + ((column + 1) * count + columns - 1) / columns);
    if (from >= to) continue;
    std::size_t lowest = from;
    std::size_t highest = from;
    for (std::size_t i = from + 1; i < to; ++i) {
      if (values[i] < values[lowest]) lowest = i;
      if (values[i] > values[highest]) highest = i;
    }
    const auto add = [&drawn](std::size_t i) {
      if (drawn.back() != i) drawn.push_back(i);
    };
    switch (keep) {
      case ColumnKeep::lowest:
        add(lowest);
        break;
      case ColumnKeep::highest:
        add(highest);
        break;
      case ColumnKeep::both:
        add(std::min(lowest, highest));
        add(std::max(lowest, highest));
        break;
    }
  }
  if (drawn.back() != last) drawn.push_back(last);
  return drawn;
}

// ---- ScanPlot ---------------------------------------------------------------------------------

ScanPlot::ScanPlot(QWidget* parent)
    : QChartView(new QChart, parent),
      intensities_(new QLineSeries),
      upperLine_(new QLineSeries),
      lowerLine_(new QLineSeries),
      twoThetaAxis_(new QCategoryAxis),
      intensityAxis_(new QCategoryAxis) {
  QChart* plot = chart();
  plot->legend()->hide();
  plot->setMargins(QMargins(4, 4, 4, 4));
  twoThetaAxis_->setTitleText(QStringLiteral("2θ (°)"));
  intensityAxis_->setTitleText(QStringLiteral("Intensity (counts)"));
  for (QCategoryAxis* axis : {twoThetaAxis_, intensityAxis_}) {
    // Marks of our own, round and with their own digits, at their values.
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  }
  plot->addAxis(twoThetaAxis_, Qt::AlignBottom);
  plot->addAxis(intensityAxis_, Qt::AlignLeft);

  QPen line(QColor(25, 70, 160));
  line.setWidthF(1.0);
  line.setCosmetic(true);
  intensities_->setPen(line);
  plot->addSeries(intensities_);
  intensities_->attachAxis(twoThetaAxis_);
  intensities_->attachAxis(intensityAxis_);

  setRenderHint(QPainter::Antialiasing);
  setRubberBand(QChartView::RectangleRubberBand);
  setMinimumSize(160, 120);
  viewport()->setMouseTracking(true);
  // Only the points in view are drawn: a new view, or a new plot width, draws them again.
  QObject::connect(twoThetaAxis_, &QValueAxis::rangeChanged, this, [this] {
    redraw();
    markTwoTheta();
  });
  QObject::connect(intensityAxis_, &QValueAxis::rangeChanged, this, [this] { markIntensity(); });
  QObject::connect(plot, &QChart::plotAreaChanged, this, [this] {
    redraw();
    // A new size may take more or fewer marks; they are set once the chart's layout is done, as
    // marks changed in the middle of it would be drawn only at its next change.
    QTimer::singleShot(0, this, [this] {
      markTwoTheta();
      markIntensity();
    });
  });
}

QValueAxis* ScanPlot::twoThetaAxis() const { return twoThetaAxis_; }
QValueAxis* ScanPlot::intensityAxis() const { return intensityAxis_; }
QStringList ScanPlot::twoThetaLabels() const { return LabelsOf(*twoThetaAxis_); }
QStringList ScanPlot::intensityLabels() const { return LabelsOf(*intensityAxis_); }

void ScanPlot::setScan(const PowderPattern& pattern) {
  const auto points =
      static_cast<std::size_t>(std::clamp(pattern.pointCount, 0, PowderPattern::kCapacity));
  const double start = Drawable(pattern.twoThetaStart);
  const double step = Drawable(pattern.twoThetaStep);
  constantStep_ = step > 0.0;
  wavelength_ = Drawable(pattern.wavelength1);
  twoTheta_.resize(points);
  intensity_.resize(points);
  bool sigmas = false;
  for (std::size_t k = 0; k < points; ++k) {
    // Each position from the start and the step, as the writers place them.
    twoTheta_[k] = start + static_cast<double>(k) * step;
    intensity_[k] = Drawable(pattern.intensities[k]);
    sigmas = sigmas || pattern.sigmas[k] >= kLeastSigma;
  }
  upperCount_.clear();
  lowerCount_.clear();
  if (sigmas) {
    upperCount_.resize(points);
    lowerCount_.resize(points);
    for (std::size_t k = 0; k < points; ++k) {
      const float sigma = pattern.sigmas[k];
      const double spread = sigma >= kLeastSigma ? Drawable(sigma) : 0.0;
      upperCount_[k] = intensity_[k] + spread;
      lowerCount_[k] = intensity_[k] - spread;
    }
  }
  logFloor_ = LogarithmicFloor(intensity_);
  scaleIntensities();

  if (sigmas && band_ == nullptr) {
    band_ = new QAreaSeries(upperLine_, lowerLine_);
    band_->setPen(Qt::NoPen);
    band_->setBrush(QColor(25, 70, 160, 60));
    // Under the line of the intensities.
    chart()->removeSeries(intensities_);
    chart()->addSeries(band_);
    chart()->addSeries(intensities_);
    for (QAbstractSeries* series :
         {static_cast<QAbstractSeries*>(band_), static_cast<QAbstractSeries*>(intensities_)}) {
      series->attachAxis(twoThetaAxis_);
      series->attachAxis(intensityAxis_);
    }
  } else if (!sigmas && band_ != nullptr) {
    chart()->removeSeries(band_);
    // The band owns its two lines; they are made again for the next scan with sigmas.
    delete band_;
    band_ = nullptr;
    upperLine_ = new QLineSeries;
    lowerLine_ = new QLineSeries;
  }
  resetZoom();
}

void ScanPlot::scaleIntensities() {
  const auto scaled = [this](const std::vector<double>& counts, std::vector<double>& drawn) {
    drawn.resize(counts.size());
    for (std::size_t k = 0; k < counts.size(); ++k) {
      drawn[k] = ScaledIntensity(counts[k], scale_, logFloor_);
    }
  };
  scaled(intensity_, shown_);
  scaled(upperCount_, upper_);
  scaled(lowerCount_, lower_);
}

void ScanPlot::setIntensityScale(IntensityScale scale) {
  if (scale == scale_) return;
  scale_ = scale;
  scaleIntensities();
  fitIntensityAxis(twoThetaAxis_->min(), twoThetaAxis_->max());
  redraw();
}

std::pair<double, double> ScanPlot::fullRange() const {
  if (twoTheta_.empty()) return {0.0, 1.0};
  const auto [low, high] = std::minmax_element(twoTheta_.begin(), twoTheta_.end());
  if (*low == *high) return {*low - 1.0, *high + 1.0};
  return {*low, *high};
}

void ScanPlot::resetZoom() {
  const auto [from, to] = fullRange();
  twoThetaAxis_->setRange(from, to);
  fitIntensityAxis(from, to);
  redraw();
}

void ScanPlot::zoomOut() {
  if (twoTheta_.empty()) return;
  const auto [fullFrom, fullTo] = fullRange();
  const double middle = (twoThetaAxis_->min() + twoThetaAxis_->max()) / 2.0;
  const double half = kZoomOut * (twoThetaAxis_->max() - twoThetaAxis_->min()) / 2.0;
  // Against an end of the scan the range grows on the other side only.
  double from = middle - half;
  double to = middle + half;
  if (from < fullFrom) {
    to = std::min(fullTo, to + (fullFrom - from));
    from = fullFrom;
  }
  if (to > fullTo) {
    from = std::max(fullFrom, from - (to - fullTo));
    to = fullTo;
  }
  twoThetaAxis_->setRange(from, to);
  fitIntensityAxis(from, to);
}

std::size_t ScanPlot::columns() const {
  const int width = static_cast<int>(chart()->plotArea().width());
  return static_cast<std::size_t>(width >= kFewestColumns ? width : kColumnsUnlaidOut);
}

std::pair<std::size_t, std::size_t> ScanPlot::pointsWithin(double from, double to) const {
  const std::size_t last = twoTheta_.size() - 1;
  if (!constantStep_) return {0, last};
  // One point beyond each edge of the view, so that the line runs out of it.
  const auto below = std::lower_bound(twoTheta_.begin(), twoTheta_.end(), from);
  const auto above = std::upper_bound(twoTheta_.begin(), twoTheta_.end(), to);
  std::size_t first = static_cast<std::size_t>(below - twoTheta_.begin());
  std::size_t end = static_cast<std::size_t>(above - twoTheta_.begin());
  first = first > 0 ? first - 1 : 0;
  end = std::min(end, last);
  return {std::min(first, end), end};
}

std::pair<double, double> ScanPlot::intensityRange(double from, double to) const {
  if (twoTheta_.empty()) return {0.0, 1.0};
  const auto [first, last] = pointsWithin(from, to);
  const std::vector<double>& highs = upper_.empty() ? shown_ : upper_;
  const std::vector<double>& lows = lower_.empty() ? shown_ : lower_;
  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();
  for (std::size_t i = first; i <= last; ++i) {
    low = std::min(low, lows[i]);
    high = std::max(high, highs[i]);
  }
  return {low, high};
}

void ScanPlot::fitIntensityAxis(double from, double to) {
  auto [low, high] = intensityRange(from, to);
  // Counts are shown from zero up; a background-subtracted scan below it, from its lowest. The
  // logarithm has no zero: it starts at the lowest count in view.
  if (scale_ != IntensityScale::logarithmic) low = std::min(low, 0.0);
  const double span = high - low;
  high += span > 0.0 ? kMargin * span : 1.0;
  intensityAxis_->setRange(low, high);
}

void ScanPlot::keepWithinScan() {
  const auto [fullFrom, fullTo] = fullRange();
  const double from = std::max(fullFrom, twoThetaAxis_->min());
  const double to = std::min(fullTo, twoThetaAxis_->max());
  if (from < to && (from != twoThetaAxis_->min() || to != twoThetaAxis_->max())) {
    twoThetaAxis_->setRange(from, to);
  }
  auto [lowest, highest] = intensityRange(fullFrom, fullTo);
  if (scale_ != IntensityScale::logarithmic) lowest = std::min(lowest, 0.0);
  if (intensityAxis_->min() < lowest && lowest < intensityAxis_->max()) {
    intensityAxis_->setMin(lowest);
  }
}

void ScanPlot::markTwoTheta() {
  const int most = MarksAlong(chart()->plotArea().width(), kPixelsPerTwoThetaMark);
  SetMarks(*twoThetaAxis_, RoundTicks(twoThetaAxis_->min(), twoThetaAxis_->max(), most));
}

void ScanPlot::markIntensity() {
  const int most = MarksAlong(chart()->plotArea().height(), kPixelsPerIntensityMark);
  SetMarks(*intensityAxis_,
           IntensityTicks(intensityAxis_->min(), intensityAxis_->max(), scale_, most));
}

void ScanPlot::redraw() {
  if (twoTheta_.empty()) {
    intensities_->clear();
    return;
  }
  const auto [first, last] = pointsWithin(twoThetaAxis_->min(), twoThetaAxis_->max());
  const std::size_t across = columns();
  intensities_->replace(
      PointsAt(DrawnPoints(shown_, first, last, across, ColumnKeep::both), twoTheta_, shown_));
  if (band_ != nullptr) {
    upperLine_->replace(
        PointsAt(DrawnPoints(upper_, first, last, across, ColumnKeep::highest), twoTheta_, upper_));
    lowerLine_->replace(
        PointsAt(DrawnPoints(lower_, first, last, across, ColumnKeep::lowest), twoTheta_, lower_));
  }
}

std::size_t ScanPlot::nearestPoint(double twoTheta) const {
  if (!constantStep_) return 0;  // every point at the start
  const auto above = std::lower_bound(twoTheta_.begin(), twoTheta_.end(), twoTheta);
  if (above == twoTheta_.begin()) return 0;
  if (above == twoTheta_.end()) return twoTheta_.size() - 1;
  const auto k = static_cast<std::size_t>(above - twoTheta_.begin());
  return twoTheta - twoTheta_[k - 1] <= twoTheta_[k] - twoTheta ? k - 1 : k;
}

std::optional<Readout> ScanPlot::readoutAt(const QPoint& viewPosition) const {
  if (twoTheta_.empty()) return std::nullopt;
  const QPointF at = chart()->mapFromScene(mapToScene(viewPosition));
  if (!chart()->plotArea().contains(at)) return std::nullopt;
  const std::size_t k = nearestPoint(chart()->mapToValue(at, intensities_).x());
  return Readout{twoTheta_[k], DSpacing(twoTheta_[k], wavelength_), intensity_[k]};
}

void ScanPlot::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / kWheelNotch;
  if (notches == 0.0 || twoTheta_.empty()) return;
  const double factor = std::pow(kZoomPerNotch, notches);
  const double from = twoThetaAxis_->min();
  const double to = twoThetaAxis_->max();
  const QPointF scene = mapToScene(event->position().toPoint());
  const double at = std::clamp(chart()->mapToValue(chart()->mapFromScene(scene)).x(), from, to);
  const auto [fullFrom, fullTo] = fullRange();
  double newFrom = std::max(fullFrom, at - (at - from) * factor);
  double newTo = std::min(fullTo, at + (to - at) * factor);
  // No closer than a few points across.
  const double narrowest = 4.0 * (fullTo - fullFrom) / static_cast<double>(twoTheta_.size());
  if (newTo - newFrom < narrowest) return;
  twoThetaAxis_->setRange(newFrom, newTo);
  fitIntensityAxis(newFrom, newTo);
  event->accept();
}

void ScanPlot::mouseDoubleClickEvent(QMouseEvent* event) {
  resetZoom();
  event->accept();
}

void ScanPlot::mouseMoveEvent(QMouseEvent* event) {
  QChartView::mouseMoveEvent(event);
  if (readoutListener_) readoutListener_(readoutAt(event->position().toPoint()));
}

void ScanPlot::mousePressEvent(QMouseEvent* event) {
  // The right button zooms out when it is released.
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QChartView::mousePressEvent(event);
}

void ScanPlot::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // Out to the whole scan at most: never beyond its ends or below its counts.
    zoomOut();
    event->accept();
    return;
  }
  QChartView::mouseReleaseEvent(event);
  keepWithinScan();
}

void ScanPlot::leaveEvent(QEvent* event) {
  QChartView::leaveEvent(event);
  if (readoutListener_) readoutListener_(std::nullopt);
}

QImage ScanPlot::picture() { return grab().toImage(); }

bool ScanPlot::savePicture(const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0) {
    QBuffer drawing;
    QSvgGenerator svg;
    svg.setOutputDevice(&drawing);
    svg.setSize(size());
    svg.setViewBox(rect());
    svg.setTitle(window()->windowTitle());
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    // Drawn as lines and text, not as pixels: the picture scales in a paper.
    render(&painter);
    painter.end();
    if (file.write(drawing.data()) != drawing.size()) return false;
  } else if (!picture().save(&file, "PNG")) {
    return false;
  }
  return file.commit();
}

void ScanPlot::copyPicture() { QGuiApplication::clipboard()->setImage(picture()); }

// ---- ScanWindow -------------------------------------------------------------------------------

ScanWindow::ScanWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      plot_(new ScanPlot(this)),
      scale_(new QComboBox(this)),
      readout_(new QLabel(this)),
      picture_(new QToolButton(this)),
      copy_(new QAction(QStringLiteral("Copy"), this)),
      save_(new QAction(QStringLiteral("Save as PNG or SVG…"), this)),
      heading_(new QLabel(this)),
      notes_(new QListWidget(this)) {
  scale_->addItem(QStringLiteral("Linear"), static_cast<int>(IntensityScale::linear));
  scale_->addItem(QStringLiteral("Logarithmic"), static_cast<int>(IntensityScale::logarithmic));
  scale_->addItem(QStringLiteral("Square root"), static_cast<int>(IntensityScale::squareRoot));
  scale_->setToolTip(QStringLiteral("How the intensities are drawn"));
  scale_->setAccessibleName(QStringLiteral("Intensity scale"));
  // One button for the picture, so that the window stays narrow enough to stand beside the
  // dialog on a small screen.
  picture_->setText(QStringLiteral("Picture"));
  picture_->setToolTip(QStringLiteral("Copy the plot, or save it as a PNG or SVG picture"));
  picture_->setPopupMode(QToolButton::InstantPopup);
  auto* pictureMenu = new QMenu(picture_);
  pictureMenu->addAction(copy_);
  pictureMenu->addAction(save_);
  picture_->setMenu(pictureMenu);
  readout_->setText(ReadoutHint());
  readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // However long the readout, the window may be narrow: where it has no room beside the dialog
  // it is shrunk, and the readout is cut rather than the window widened over the dialog.
  readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  readout_->setMinimumHeight(readout_->fontMetrics().height());
  heading_->setWordWrap(true);

  auto* tools = new QHBoxLayout;
  tools->addWidget(scale_);
  tools->addStretch(1);
  tools->addWidget(picture_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(plot_, 1);
  layout->addWidget(readout_);
  layout->addLayout(tools);
  layout->addWidget(heading_);
  layout->addWidget(notes_);
  notes_->setSelectionMode(QAbstractItemView::NoSelection);
  notes_->setFocusPolicy(Qt::NoFocus);
  notes_->setWordWrap(true);
  notes_->installEventFilter(this);

  QObject::connect(scale_, &QComboBox::currentIndexChanged, this, [this] {
    plot_->setIntensityScale(static_cast<IntensityScale>(scale_->currentData().toInt()));
  });
  plot_->setReadoutListener([this](const std::optional<Readout>& readout) {
    readout_->setText(readout ? ReadoutText(*readout) : ReadoutHint());
  });
  QObject::connect(copy_, &QAction::triggered, this, [this] { plot_->copyPicture(); });
  QObject::connect(save_, &QAction::triggered, this, [this] { savePicture(); });
  resize(640, 460);
}

void ScanWindow::showScan(const PowderPattern& pattern, std::string_view source,
                          std::span<const std::string> notes) {
  source_ = FromBytes(DropTrailingBlanks(source));
  const QString file = QFileInfo(source_).fileName();
  setWindowTitle(file.isEmpty() ? QStringLiteral("Scan as read")
                                : QStringLiteral("Scan as read: %1").arg(file));
  plot_->setScan(pattern);
  readout_->setText(ReadoutHint());
  notes_->clear();
  for (const std::string& note : notes) notes_->addItem(FromBytes(note));
  notes_->setVisible(!notes.empty());
  heading_->setText(notes.empty() ? QStringLiteral("Notes on this conversion: none")
                                  : QStringLiteral("Notes on this conversion:"));
  fitNotes();
}

void ScanWindow::fitNotes() {
  // Up to kNoteRows notes as they wrap at the list's width: a window shrunk to stand beside the
  // dialog wraps them onto more lines.
  const QFontMetrics metrics = notes_->fontMetrics();
  const int width = std::max(1, notes_->width() - 2 * (notes_->frameWidth() + kNotePadding));
  int height = 0;
  for (int i = 0; i < std::min(notes_->count(), kNoteRows); ++i) {
    const QRect text = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap,
                                            notes_->item(i)->text());
    height += std::max(text.height(), notes_->sizeHintForRow(i));
  }
  height = std::max(height, metrics.height());
  notes_->setFixedHeight(height + 2 * notes_->frameWidth() + 2 * kNotePadding);
}

bool ScanWindow::eventFilter(QObject* watched, QEvent* event) {
  // Narrower or wider, the notes wrap onto more or fewer lines.
  if (watched == notes_ && event->type() == QEvent::Resize) {
    const auto* resize = static_cast<QResizeEvent*>(event);
    if (resize->size().width() != resize->oldSize().width()) fitNotes();
  }
  return QWidget::eventFilter(watched, event);
}

void ScanWindow::savePicture() {
  const QString png = QStringLiteral("PNG image (*.png)");
  const QString svg = QStringLiteral("SVG drawing (*.svg)");
  QFileDialog dialog(this, QStringLiteral("Save the plot"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({png, svg});
  dialog.setDefaultSuffix(QStringLiteral("png"));
  QObject::connect(
      &dialog, &QFileDialog::filterSelected, &dialog, [&dialog, svg](const QString& filter) {
        dialog.setDefaultSuffix(filter == svg ? QStringLiteral("svg") : QStringLiteral("png"));
      });
  // Beside the scan, named after it.
  const QFileInfo scan(source_);
  if (!source_.isEmpty()) {
    dialog.setDirectory(scan.absolutePath());
    dialog.selectFile(scan.completeBaseName() + QStringLiteral(".png"));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().constFirst();
  if (!plot_->savePicture(path)) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("The plot could not be saved as %1.").arg(path));
  }
}

}  // namespace kavit
