#include "ui/qt/window_placement.h"

#include <QEvent>
#include <QPoint>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>

namespace kavit {

namespace {

enum class Side { right, left, below, above };

struct Band {
  Side side;
  QRect room;  // empty when the side has none
};

// The free bands on each side of the anchor, in the order they are preferred: beside it first,
// as a plot next to its numbers reads best across a wide screen.
std::array<Band, 4> FreeBands(const QRect& screen, const QRect& anchor, int gap) {
  const int s0 = screen.left();
  const int s1 = screen.right();
  const int t0 = screen.top();
  const int t1 = screen.bottom();
  return {{
      {Side::right, QRect(QPoint(std::max(s0, anchor.right() + 1 + gap), t0), QPoint(s1, t1))},
      {Side::left, QRect(QPoint(s0, t0), QPoint(std::min(s1, anchor.left() - 1 - gap), t1))},
      {Side::below, QRect(QPoint(s0, std::max(t0, anchor.bottom() + 1 + gap)), QPoint(s1, t1))},
      {Side::above, QRect(QPoint(s0, t0), QPoint(s1, std::min(t1, anchor.top() - 1 - gap)))},
  }};
}

bool Holds(const QRect& room, const QSize& size) {
  return !room.isEmpty() && room.width() >= size.width() && room.height() >= size.height();
}

// The window of that size in the band, against the anchor's side and level with its top (or its
// left), as far as the band allows.
QRect PlaceIn(const Band& band, const QRect& anchor, const QSize& size) {
  const QRect& room = band.room;
  const int level = std::clamp(anchor.top(), room.top(), room.bottom() + 1 - size.height());
  const int across = std::clamp(anchor.left(), room.left(), room.right() + 1 - size.width());
  switch (band.side) {
    case Side::right:
      return {QPoint(room.left(), level), size};
    case Side::left:
      return {QPoint(room.right() + 1 - size.width(), level), size};
    case Side::below:
      return {QPoint(across, room.top()), size};
    case Side::above:
      break;
  }
  return {QPoint(across, room.bottom() + 1 - size.height()), size};
}

long long Area(const QSize& size) {
  return static_cast<long long>(size.width()) * static_cast<long long>(size.height());
}

// A window of that size against the edge of the screen on the side where it hides the least of
// the anchor: for screens that cannot hold both apart.
QRect LeastOver(const QRect& screen, const QRect& anchor, const QSize& wanted) {
  const QSize size = wanted.boundedTo(screen.size());
  const int level = std::clamp(anchor.top(), screen.top(), screen.bottom() + 1 - size.height());
  const int across = std::clamp(anchor.left(), screen.left(), screen.right() + 1 - size.width());
  const int right = screen.right() + 1 - size.width();
  const int bottom = screen.bottom() + 1 - size.height();
  const std::array<QRect, 4> spots{{
      {QPoint(right, level), size},
      {QPoint(screen.left(), level), size},
      {QPoint(across, bottom), size},
      {QPoint(across, screen.top()), size},
  }};
  const QRect* best = &spots[0];
  for (const QRect& spot : spots) {
    if (Area(spot.intersected(anchor).size()) < Area(best->intersected(anchor).size())) {
      best = &spot;
    }
  }
  return *best;
}

}  // namespace

QRect PlaceBeside(const QRect& screen, const QRect& anchor, const QSize& wanted, const QSize& least,
                  int gap) {
  const std::array<Band, 4> bands = FreeBands(screen, anchor, gap);
  for (const Band& band : bands) {
    if (Holds(band.room, wanted)) return PlaceIn(band, anchor, wanted);
  }
  // No side has room for the whole window: as much of it as the roomiest side holds.
  const QSize smallest = least.boundedTo(wanted);
  const Band* best = nullptr;
  QSize bestSize;
  for (const Band& band : bands) {
    if (!Holds(band.room, smallest)) continue;
    const QSize size = wanted.boundedTo(band.room.size());
    if (best == nullptr || Area(size) > Area(bestSize)) {
      best = &band;
      bestSize = size;
    }
  }
  if (best != nullptr) return PlaceIn(*best, anchor, bestSize);
  return LeastOver(screen, anchor, smallest);
}

bool RoomBeside(const QRect& screen, const QRect& anchor, const QSize& least, int gap) {
  const std::array<Band, 4> bands = FreeBands(screen, anchor, gap);
  return std::any_of(bands.begin(), bands.end(),
                     [&least](const Band& band) { return Holds(band.room, least); });
}

QPoint MakeRoomBeside(const QRect& screen, const QRect& anchor, const QSize& least, int gap) {
  if (RoomBeside(screen, anchor, least, gap)) return anchor.topLeft();
  if (anchor.width() + gap + least.width() <= screen.width() && least.height() <= screen.height()) {
    const int x = screen.right() + 1 - least.width() - gap - anchor.width();
    return {std::clamp(std::min(anchor.left(), x), screen.left(), x), anchor.top()};
  }
  if (anchor.height() + gap + least.height() <= screen.height() &&
      least.width() <= screen.width()) {
    const int y = screen.bottom() + 1 - least.height() - gap - anchor.height();
    return {anchor.left(), std::clamp(std::min(anchor.top(), y), screen.top(), y)};
  }
  return anchor.topLeft();
}

// ---- KeepBeside -------------------------------------------------------------------------------

KeepBeside::KeepBeside(QWidget& window, QWidget& anchor)
    : QObject(&window), window_(window), anchor_(&anchor), wanted_(window.size()) {
  anchor.installEventFilter(this);
  window.installEventFilter(this);
}

KeepBeside* KeepBeside::Start(QWidget& window, QWidget& anchor) {
  auto* keeper = new KeepBeside(window, anchor);
  keeper->place();
  return keeper;
}

void KeepBeside::place() {
  if (anchor_.isNull()) return;
  const QScreen* screen = anchor_->screen();
  if (screen == nullptr) return;
  const QRect room = screen->availableGeometry();
  // Frames as the window system draws them; before a window is shown it has none, and the
  // frame's arrival moves the anchor, which places the window again.
  const QSize margins = window_.frameGeometry().size() - window_.size();
  const QSize least = window_.minimumSizeHint().expandedTo(kLeast) + margins;
  QRect anchor = anchor_->frameGeometry();
  if (!anchorMoved_ && anchor_->isVisible() && !RoomBeside(room, anchor, least, kGap)) {
    // Once only: a dialog the user moves afterwards stays where it is put.
    anchorMoved_ = true;
    anchor.moveTopLeft(MakeRoomBeside(room, anchor, least, kGap));
    anchor_->move(anchor.topLeft());
  }
  const QRect spot = PlaceBeside(room, anchor, wanted_ + margins, least, kGap);
  window_.resize(spot.size() - margins);
  window_.move(spot.topLeft());
}

bool KeepBeside::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    // Shown, the window has its frame, which counts in its room.
    if (event->type() == QEvent::Show) QTimer::singleShot(0, this, [this] { place(); });
    return false;
  }
  if (watched != anchor_.data()) return false;
  switch (event->type()) {
    case QEvent::Show:
      // A dialog is centred over its parent by its own show handling, which runs after this
      // filter: the place it takes is known on the next turn of the event loop.
      QTimer::singleShot(0, this, [this] { place(); });
      break;
    case QEvent::Move:
    case QEvent::Resize:
      place();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace kavit
