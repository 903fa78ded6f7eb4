/*
 * Supplies dialog and window icons as pixmaps, either painted here or taken from the application's
 * current style. Drawn prepares a transparent pixmap and a painter scaled from the 32-unit grid,
 * then calls the drawing function it is given, so DrawEmblem and DrawConversion work in grid units
 * whatever the size. Both build on DrawSheet and PatternTrace. They share one painter with
 * DrawSheet, which leaves its pen and brush behind, so each step sets what it needs.
 */
#include "ui/qt/qt_icons.h"

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QStyle>
#include <cmath>

#include "ui/control_ids.h"

namespace kavit {

namespace {

// The drawings are made on a grid of 32 × 32 and scaled to the size asked for.
constexpr double kGrid = 32.0;

const QColor kPaper(255, 255, 250);
const QColor kInk(40, 40, 40);
const QColor kTrace(20, 70, 170);
const QColor kArrow(30, 140, 60);

// A sheet of paper with a folded corner.
void DrawSheet(QPainter& painter, QRectF sheet) {
  const double fold = sheet.width() / 4;
  QPainterPath outline;
  outline.moveTo(sheet.topLeft());
  outline.lineTo(sheet.right() - fold, sheet.top());
  outline.lineTo(sheet.right(), sheet.top() + fold);
  outline.lineTo(sheet.bottomRight());
  outline.lineTo(sheet.bottomLeft());
  outline.closeSubpath();
  painter.setPen(QPen(kInk, 1.0));
  painter.setBrush(kPaper);
  painter.drawPath(outline);
  painter.drawLine(QPointF(sheet.right() - fold, sheet.top()),
                   QPointF(sheet.right() - fold, sheet.top() + fold));
  painter.drawLine(QPointF(sheet.right() - fold, sheet.top() + fold),
                   QPointF(sheet.right(), sheet.top() + fold));
}

// A powder pattern: a low background with sharp peaks, as a diffractometer draws it.
QPolygonF PatternTrace(QRectF area) {
  struct Peak {
    double position;  // 0 to 1 across the area
    double height;    // 0 to 1 of the area's height
  };
  constexpr Peak kPeaks[] = {{0.18, 0.55}, {0.34, 1.0}, {0.47, 0.3}, {0.62, 0.7}, {0.82, 0.4}};
  constexpr double kWidth = 0.022;
  constexpr int kSamples = 120;
  QPolygonF trace;
  // Both ends count, so 120 steps give 121 points and the trace reaches both edges of the area.
  for (int i = 0; i <= kSamples; ++i) {
    const double t = static_cast<double>(i) / kSamples;
    // The background falls from 0.10 of the height at the left edge to 0.06 at the right.
    double y = 0.06 + 0.04 * (1.0 - t);
    for (const Peak& peak : kPeaks) {
      const double d = (t - peak.position) / kWidth;
      // Each peak is a Gaussian that falls to about 0.37 of its height one kWidth from its centre.
      // The tall one at 0.34 plus the background passes 1, which the min below cuts off at the top
      // of the area.
      y += peak.height * std::exp(-d * d);
    }
    trace << QPointF(area.left() + t * area.width(),
                     area.bottom() - std::min(y, 1.0) * area.height());
  }
  return trace;
}

// 110: the program's emblem, a sheet with a powder pattern on it.
void DrawEmblem(QPainter& painter) {
  DrawSheet(painter, QRectF(3.5, 1.5, 25, 29));
  const QRectF plot(7, 8, 18, 18);
  painter.setPen(QPen(kInk, 0.8));
  painter.drawLine(plot.bottomLeft(), plot.topLeft());
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  painter.setPen(QPen(kTrace, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolyline(PatternTrace(plot.adjusted(1, 0, 0, -0.8)));
}

// 133: a conversion, one sheet turned into another.
void DrawConversion(QPainter& painter) {
  DrawSheet(painter, QRectF(1.5, 1.5, 15, 19));
  // Drawn second, so that it covers the strip from 15.5 to 16.5 where the two sheets overlap.
  DrawSheet(painter, QRectF(15.5, 11.5, 15, 19));
  painter.setPen(QPen(kInk, 0.8));
  for (double y : {7.5, 10.5, 13.5, 16.5}) painter.drawLine(QPointF(4, y), QPointF(12, y));
  painter.setPen(QPen(kTrace, 1.0));
  // DrawSheet leaves the paper brush set; drawPath would fill the open arrow curve with it.
  painter.setBrush(Qt::NoBrush);
  painter.drawPolyline(PatternTrace(QRectF(18, 17, 10, 11)));
  // The arrow from the first sheet to the second.
  QPainterPath arrow;
  arrow.moveTo(9, 22);
  arrow.quadTo(9, 28, 14, 28);
  painter.setPen(QPen(kArrow, 2.0, Qt::SolidLine, Qt::RoundCap));
  painter.drawPath(arrow);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kArrow);
  painter.drawPolygon(QPolygonF({QPointF(13, 24.5), QPointF(17.5, 28), QPointF(13, 31.5)}));
}

QPixmap Drawn(int side, void (*draw)(QPainter&)) {
  QPixmap pixmap(side, side);
  // A new pixmap's contents are undefined, so the background must be cleared before drawing.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // At side 16 a grid unit is half a pixel, and pen widths shrink with it.
  painter.scale(side / kGrid, side / kGrid);
  draw(painter);
  return pixmap;
}

QPixmap Standard(QStyle::StandardPixmap which, int side) {
  return QApplication::style()->standardIcon(which).pixmap(side, side);
}

}  // namespace

QPixmap DialogIcon(int iconId, int side) {
  switch (iconId) {
    case dialog_icon::kEmblem:
      return Drawn(side, DrawEmblem);
    case dialog_icon::kConversion:
      return Drawn(side, DrawConversion);
    case dialog_icon::kSuccess:
      return Standard(QStyle::SP_DialogApplyButton, side);
    case dialog_icon::kParameters:
      return Standard(QStyle::SP_FileDialogDetailedView, side);
    case dialog_icon::kFailure:
      return Standard(QStyle::SP_MessageBoxCritical, side);
    case dialog_icon::kQuestion:
      return Standard(QStyle::SP_MessageBoxQuestion, side);
    default:  // dialog_icon::kAsciiOutput: what an output file will hold
      return Standard(QStyle::SP_MessageBoxInformation, side);
  }
}

QIcon ProgramIcon() {
  QIcon icon;
  // Each size is drawn anew rather than scaled from one bitmap.
  for (int side : {16, 24, 32, 48, 64}) icon.addPixmap(Drawn(side, DrawEmblem));
  return icon;
}

}  // namespace kavit
