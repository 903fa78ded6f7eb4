#include "ui/qt/scan_plot.h"

#include <QAreaSeries>
#include <QBrush>
#include <QChart>
#include <QColor>
#include <QFileInfo>
#include <QLabel>
#include <QLineSeries>
#include <QList>
#include <QListWidget>
#include <QMouseEvent>
#include <QPen>
#include <QPointF>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text.h"

namespace kavit {

namespace {

constexpr float kLeastSigma = 0.001F;  // a smaller sigma means that none is known
constexpr double kWheelNotch = 120.0;
constexpr double kZoomPerNotch = 0.8;  // the share of the range left in view per notch
constexpr int kFewestColumns = 16;
constexpr int kColumnsUnlaidOut = 800;  // before the chart has laid out its plot area
constexpr double kMargin = 0.05;        // of the intensity range, above the highest value
constexpr int kNoteRows = 5;

// Values a drawing can place: anything else is drawn at 0.
double Drawable(float value) { return std::isfinite(value) ? static_cast<double>(value) : 0.0; }

QList<QPointF> PointsAt(const std::vector<std::size_t>& indices, const std::vector<double>& x,
                        const std::vector<double>& y) {
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(indices.size()));
  for (const std::size_t i : indices) points.append(QPointF(x[i], y[i]));
  return points;
}

QString FromBytes(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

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
      twoThetaAxis_(new QValueAxis),
      intensityAxis_(new QValueAxis) {
  QChart* plot = chart();
  plot->legend()->hide();
  plot->setMargins(QMargins(4, 4, 4, 4));
  twoThetaAxis_->setTitleText(QStringLiteral("2θ (°)"));
  twoThetaAxis_->setLabelFormat(QStringLiteral("%g"));
  intensityAxis_->setTitleText(QStringLiteral("Intensity (counts)"));
  intensityAxis_->setLabelFormat(QStringLiteral("%g"));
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
  setMinimumSize(320, 220);
  // Only the points in view are drawn: a new view, or a new plot width, draws them again.
  QObject::connect(twoThetaAxis_, &QValueAxis::rangeChanged, this, [this] { redraw(); });
  QObject::connect(plot, &QChart::plotAreaChanged, this, [this] { redraw(); });
}

void ScanPlot::setScan(const PowderPattern& pattern) {
  const auto points =
      static_cast<std::size_t>(std::clamp(pattern.pointCount, 0, PowderPattern::kCapacity));
  const double start = Drawable(pattern.twoThetaStart);
  const double step = Drawable(pattern.twoThetaStep);
  constantStep_ = step > 0.0;
  twoTheta_.resize(points);
  intensity_.resize(points);
  bool sigmas = false;
  for (std::size_t k = 0; k < points; ++k) {
    // Each position from the start and the step, as the writers place them.
    twoTheta_[k] = start + static_cast<double>(k) * step;
    intensity_[k] = Drawable(pattern.intensities[k]);
    sigmas = sigmas || pattern.sigmas[k] >= kLeastSigma;
  }
  upper_.clear();
  lower_.clear();
  if (sigmas) {
    upper_.resize(points);
    lower_.resize(points);
    for (std::size_t k = 0; k < points; ++k) {
      const float sigma = pattern.sigmas[k];
      const double spread = sigma >= kLeastSigma ? Drawable(sigma) : 0.0;
      upper_[k] = intensity_[k] + spread;
      lower_[k] = intensity_[k] - spread;
    }
  }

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
  const std::vector<double>& highs = upper_.empty() ? intensity_ : upper_;
  const std::vector<double>& lows = lower_.empty() ? intensity_ : lower_;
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
  // Counts are shown from zero up; a background-subtracted scan below it, from its lowest.
  low = std::min(low, 0.0);
  const double span = high - low;
  high += span > 0.0 ? kMargin * span : 1.0;
  intensityAxis_->setRange(low, high);
  // Round ticks: 0, 500, 1000 rather than a fifth of the highest count.
  intensityAxis_->applyNiceNumbers();
}

void ScanPlot::redraw() {
  if (twoTheta_.empty()) {
    intensities_->clear();
    return;
  }
  const auto [first, last] = pointsWithin(twoThetaAxis_->min(), twoThetaAxis_->max());
  const std::size_t across = columns();
  intensities_->replace(PointsAt(DrawnPoints(intensity_, first, last, across, ColumnKeep::both),
                                 twoTheta_, intensity_));
  if (band_ != nullptr) {
    upperLine_->replace(
        PointsAt(DrawnPoints(upper_, first, last, across, ColumnKeep::highest), twoTheta_, upper_));
    lowerLine_->replace(
        PointsAt(DrawnPoints(lower_, first, last, across, ColumnKeep::lowest), twoTheta_, lower_));
  }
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

// ---- ScanWindow -------------------------------------------------------------------------------

ScanWindow::ScanWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      plot_(new ScanPlot(this)),
      heading_(new QLabel(this)),
      notes_(new QListWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(plot_, 1);
  layout->addWidget(heading_);
  layout->addWidget(notes_);
  notes_->setSelectionMode(QAbstractItemView::NoSelection);
  notes_->setFocusPolicy(Qt::NoFocus);
  notes_->setWordWrap(true);
  resize(640, 460);
}

void ScanWindow::showScan(const PowderPattern& pattern, std::string_view source,
                          std::span<const std::string> notes) {
  const QString file = QFileInfo(FromBytes(DropTrailingBlanks(source))).fileName();
  setWindowTitle(file.isEmpty() ? QStringLiteral("Scan as read")
                                : QStringLiteral("Scan as read: %1").arg(file));
  plot_->setScan(pattern);
  notes_->clear();
  for (const std::string& note : notes) notes_->addItem(FromBytes(note));
  notes_->setVisible(!notes.empty());
  heading_->setText(notes.empty() ? QStringLiteral("Notes on this conversion: none")
                                  : QStringLiteral("Notes on this conversion:"));
  const int rows = std::clamp(static_cast<int>(notes.size()), 1, kNoteRows);
  const int row = std::max(notes_->sizeHintForRow(0), notes_->fontMetrics().height());
  notes_->setFixedHeight(rows * row + 2 * notes_->frameWidth() + 4);
}

}  // namespace kavit
