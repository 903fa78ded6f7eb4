#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <span>
#include <string>
#include <vector>

#include "ui/conversion_observer.h"

class QDialog;
class QLabel;
class QMimeData;
class QPoint;

namespace kavit {

class MainDialog;
class QtFileChooser;
class QtToolkit;
class ScanWindow;

// The text a file-name label draws: the whole name when it fits, else its middle replaced by an
// ellipsis so that both ends show.
QString ShownFileName(const QLabel& label);

// What the desktop program adds around the main dialog that the dialog logic knows nothing of:
// - the scan as read, plotted in a window beside the dataset parameters dialog while that is
//   shown, with the notes on the conversion under it (see ConversionObserver);
// - a file dropped on the input or output part of the window is chosen as if through "Select";
// - a file name too long for its label is shown shortened in the middle, the whole path as the
//   label's tooltip;
// - an output file that this program created and that a failed conversion left empty is
//   removed again; a file that existed before is never touched.
class DesktopCompanion final : public QObject, public ConversionObserver {
 public:
  DesktopCompanion(QtToolkit& toolkit, Session& session, QtFileChooser& chooser,
                   MainDialog& mainDialog);
  ~DesktopCompanion() override;
  DesktopCompanion(const DesktopCompanion&) = delete;
  DesktopCompanion& operator=(const DesktopCompanion&) = delete;

  void scanRead(const Session& session, std::span<const ConversionLoss> losses) override;
  void parametersClosed() override;
  void conversionEnded(bool converted) override;

  // The scan window while the dataset parameters are shown; null at other times.
  ScanWindow* scanWindow() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void aboutToRun(QDialog& dialog);
  void watchMainWindow(QDialog& window);
  void showScanBeside(QDialog& parameters);
  // The Select button of the part of the window under a point, with the file that may be
  // dropped there; 0 when nothing can be dropped.
  int selectButtonFor(const QMimeData* data, const QPoint& at, QString& path) const;
  void showFileTips();

  QtToolkit& toolkit_;
  Session& session_;
  QtFileChooser& chooser_;
  MainDialog& mainDialog_;
  QPointer<QDialog> mainWindow_;
  QPointer<QDialog> parameters_;
  QPointer<ScanWindow> scanWindow_;
  bool scanPending_ = false;
  std::vector<std::string> notes_;
};

}  // namespace kavit
