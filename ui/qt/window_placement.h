#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

namespace kavit {

// Where a window goes beside another (the anchor) so that it hides none of it: on the right of
// it, else on its left, else below, else above, the first side with room for the wanted size.
// Without room on any side it is shrunk to the largest free band that holds `least` (the
// smallest the window can be). The window lies wholly within `screen` and at least `gap` from
// the anchor. All rectangles are frames (title bar and borders included), in the screen's
// coordinates. Only where no side has room even for `least` does the window lie over the anchor:
// at that size against the edge of the screen where it hides the least of it.
QRect PlaceBeside(const QRect& screen, const QRect& anchor, const QSize& wanted, const QSize& least,
                  int gap);

// Whether some side of the anchor has room for `least`.
bool RoomBeside(const QRect& screen, const QRect& anchor, const QSize& least, int gap);

// Where the anchor's frame goes so that a window of `least` finds room beside it on a screen too
// small for both where the anchor stands: moved left (else up) no further than needed, wholly on
// the screen. Where it stands when the screen cannot hold both side by side or one above the
// other.
QPoint MakeRoomBeside(const QRect& screen, const QRect& anchor, const QSize& least, int gap);

// Keeps a top-level window beside an anchor window (PlaceBeside on the available part of the
// anchor's screen): at once, once the anchor has been shown and placed by the window system, and
// whenever the anchor moves or changes size. The window keeps the size it had when this began
// as the size it wants; it is shrunk only where the screen has no room for it, never below its
// own least size nor below kLeast. On a screen with no room for both where the anchor was
// placed, the anchor is moved aside once to make room.
class KeepBeside final : public QObject {
 public:
  static constexpr int kGap = 12;
  // A plot smaller than this shows too little of a scan to be worth a window.
  static constexpr QSize kLeast{200, 150};

  // Lives as long as the window (it is the window's child).
  static KeepBeside* Start(QWidget& window, QWidget& anchor);

  // Places the window now, from the anchor's frame as it is.
  void place();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeepBeside(QWidget& window, QWidget& anchor);

  QWidget& window_;
  QPointer<QWidget> anchor_;
  QSize wanted_;  // of the window, without its frame
  bool anchorMoved_ = false;
};

}  // namespace kavit
