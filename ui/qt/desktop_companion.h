#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/powder_pattern.h"
#include "ui/conversion_observer.h"

class QDialog;
class QLabel;
class QMimeData;
class QPoint;

namespace kavit {

class BatchWindow;
class MainDialog;
class QtFileChooser;
class QtToolkit;
class ScanWindow;

// The text a file-name label draws: the whole name when it fits, else its middle replaced by an
// ellipsis so that both ends show.
QString ShownFileName(const QLabel& label);

// What the desktop program adds around the main dialog that the dialog logic knows nothing of:
// - the scan as read, plotted in a window beside the dataset parameters dialog, with the notes
//   on the conversion under it (see ConversionObserver); the window stays once the parameters
//   close, its notes ending with the outcome (converted, or the failure and its reason), until
//   the user closes it or presses Convert again;
// - an input file that no format reads says so, with what its content looks like, in the tips of
//   the input's label and list (the list itself shows the blank entry);
// - several files dropped on the window, or "Convert several files..." in its system menu, open
//   the batch window (BatchWindow);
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

  void conversionStarted() override;
  void scanRead(const Session& session, std::span<const ConversionLoss> losses) override;
  void parametersClosed() override;
  void conversionEnded(bool converted, std::string_view message) override;

  // The scan window of the last conversion that read a scan: from its parameters until the
  // user closes it or presses Convert again; null at other times.
  ScanWindow* scanWindow() const;
  // The batch window last opened, while it is open; null at other times.
  BatchWindow* batchWindow() const;
  // Opens the batch window for files (none: it starts empty), over the main window.
  BatchWindow* openBatchWindow(const QStringList& files);
  // What is done each time Convert is pressed, before the conversion reads its input (the scan
  // of a file of several is chosen then: DesktopQuestions::beforeReading).
  void setBeforeConversion(std::function<void()> action) { beforeConversion_ = std::move(action); }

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
  // Keeps the scan window once its parameters dialog goes: a window of the main window's then.
  void keepScanWindow();
  void addBatchMenuEntry(QDialog& window);

  QtToolkit& toolkit_;
  Session& session_;
  QtFileChooser& chooser_;
  MainDialog& mainDialog_;
  QPointer<QDialog> mainWindow_;
  QPointer<QDialog> parameters_;
  QPointer<ScanWindow> scanWindow_;
  QPointer<BatchWindow> batchWindow_;
  std::function<void()> beforeConversion_;
  bool scanPending_ = false;
  std::vector<std::string> notes_;
  std::vector<ConversionLoss> losses_;
  // The scan as read, for the window to show again with the outcome: the intensity floor may
  // have moved the session's since.
  std::unique_ptr<PowderPattern> shownScan_;
};

}  // namespace kavit
