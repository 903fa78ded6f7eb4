#include "ui/qt/desktop_companion.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/session.h"
#include "ui/conversion_notes.h"
#include "ui/main_dialog.h"
#include "ui/qt/batch_window.h"
#include "ui/qt/qt_file_chooser.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/scan_plot.h"
#include "ui/qt/window_placement.h"

namespace kavit {

namespace {

constexpr int kParametersTemplate = 102;
constexpr int kInputGroup = 1000;
constexpr int kOutputGroup = 1005;

QRect TextRect(const QLabel& label) {
  const int margin = label.margin();
  return label.contentsRect().adjusted(margin, margin, -margin, -margin);
}

bool Fits(const QLabel& label) {
  return label.fontMetrics().horizontalAdvance(label.text()) <= TextRect(label).width();
}

// The label's frame as QFrame draws it, and the shortened name in the label's place.
void PaintShortened(QLabel& label) {
  QPainter painter(&label);
  QStyleOptionFrame frame;
  frame.initFrom(&label);
  frame.rect = label.frameRect();
  frame.frameShape = label.frameShape();
  frame.lineWidth = label.lineWidth();
  frame.midLineWidth = label.midLineWidth();
  if (label.frameShadow() == QFrame::Sunken) frame.state |= QStyle::State_Sunken;
  if (label.frameShadow() == QFrame::Raised) frame.state |= QStyle::State_Raised;
  label.style()->drawControl(QStyle::CE_ShapedFrame, &frame, &painter, &label);
  label.style()->drawItemText(&painter, TextRect(label), static_cast<int>(label.alignment()),
                              label.palette(), label.isEnabled(), ShownFileName(label),
                              label.foregroundRole());
}

// The one local file a drag carries; empty for anything else.
QString DraggedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().constFirst();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

// The files of a drag of several, when every one is a local file to read; empty otherwise.
QStringList DraggedFiles(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() < 2) return {};
  QStringList files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) return {};
    files.append(url.toLocalFile());
  }
  return files;
}

QString PathText(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace

QString ShownFileName(const QLabel& label) {
  return label.fontMetrics().elidedText(label.text(), Qt::ElideMiddle, TextRect(label).width());
}

DesktopCompanion::DesktopCompanion(QtToolkit& toolkit, Session& session, QtFileChooser& chooser,
                                   MainDialog& mainDialog)
    : toolkit_(toolkit), session_(session), chooser_(chooser), mainDialog_(mainDialog) {
  toolkit_.setRunHook([this](QDialog& dialog) { aboutToRun(dialog); });
  mainDialog_.setObserver(this);
}

DesktopCompanion::~DesktopCompanion() {
  toolkit_.setRunHook({});
  mainDialog_.setObserver(nullptr);
  delete scanWindow_.data();
  delete batchWindow_.data();
}

ScanWindow* DesktopCompanion::scanWindow() const {
  // Closed by the user, it is gone even before Qt frees it.
  return !scanWindow_.isNull() && scanWindow_->isVisible() ? scanWindow_.data() : nullptr;
}

BatchWindow* DesktopCompanion::batchWindow() const {
  // Closed, it is gone even before Qt frees it.
  return !batchWindow_.isNull() && batchWindow_->isVisible() ? batchWindow_.data() : nullptr;
}

BatchWindow* DesktopCompanion::openBatchWindow(const QStringList& files) {
  // Files dropped while the window is open join its list; a closed one is not taken up again.
  if (batchWindow() == nullptr) {
    batchWindow_ = new BatchWindow(toolkit_, mainWindow_.data());
    batchWindow_->setAttribute(Qt::WA_DeleteOnClose);
  }
  batchWindow_->addFiles(files);
  batchWindow_->show();
  batchWindow_->raise();
  batchWindow_->activateWindow();
  return batchWindow_.data();
}

void DesktopCompanion::aboutToRun(QDialog& dialog) {
  const int id = TemplateIdOf(&dialog);
  if (id == main_dialog::kTemplate) watchMainWindow(dialog);
  // Each scan is listed with its range, step and points: the open list is as wide as they are.
  if (id == scan_dialog::kTemplate) {
    if (auto* list = qobject_cast<QComboBox*>(ControlWidget(&dialog, scan_dialog::kScanList))) {
      list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0) +
                                    2 * list->view()->frameWidth() + 24);
      list->setToolTip(list->currentText());
      connect(list, &QComboBox::currentTextChanged, list,
              [list](const QString& text) { list->setToolTip(text); });
    }
  }
  if (id == kParametersTemplate && scanPending_) {
    parameters_ = &dialog;
    dialog.installEventFilter(this);
  }
}

void DesktopCompanion::watchMainWindow(QDialog& window) {
  if (mainWindow_ == &window) return;
  mainWindow_ = &window;
  window.setAcceptDrops(true);
  window.installEventFilter(this);
  for (const int id : {main_dialog::kInputLabel, main_dialog::kOutputLabel}) {
    if (QWidget* label = ControlWidget(&window, id)) label->installEventFilter(this);
  }
  // Every button may change what the labels show; the tips follow once its handler is done.
  const auto buttons = window.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
  for (QPushButton* button : buttons) {
    connect(button, &QAbstractButton::clicked, this, [this] { showFileTips(); });
  }
  addBatchMenuEntry(window);
}

// The window's own menu, as a click with the right button opens it anywhere on the window: the
// template leaves no room for another button, and the window manager's menu is not ours.
void DesktopCompanion::addBatchMenuEntry(QDialog& window) {
  auto* several = new QAction(QStringLiteral("Convert several files..."), &window);
  several->setObjectName(QStringLiteral("convertSeveral"));
  several->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  several->setShortcutContext(Qt::WindowShortcut);
  connect(several, &QAction::triggered, this, [this] { openBatchWindow({}); });
  window.addAction(several);
  window.setContextMenuPolicy(Qt::ActionsContextMenu);
}

void DesktopCompanion::showFileTips() {
  if (mainWindow_.isNull()) return;
  const Selection& selection = session_.selection;
  const auto tip = [&](int labelId, bool chosen, std::string_view path) {
    if (QWidget* label = ControlWidget(mainWindow_.data(), labelId)) {
      label->setToolTip(chosen ? PathText(path) : QString());
    }
  };
  tip(main_dialog::kInputLabel, selection.inputChosen == 1, selection.inputPath.trimmed());
  tip(main_dialog::kOutputLabel, selection.outputChosen == 1, selection.outputPath.trimmed());
  // Why the input list shows no format, where and while no format reads the file chosen.
  const std::string& note = mainDialog_.inputContentNote();
  if (note.empty() || selection.inputChosen != 1) {
    if (QWidget* list = ControlWidget(mainWindow_.data(), main_dialog::kInputList))
      list->setToolTip(QString());
    return;
  }
  const QString why = QString::fromStdString(note);
  if (QWidget* label = ControlWidget(mainWindow_.data(), main_dialog::kInputLabel))
    label->setToolTip(label->toolTip() + QLatin1Char('\n') + why);
  if (QWidget* list = ControlWidget(mainWindow_.data(), main_dialog::kInputList))
    list->setToolTip(why);
}

int DesktopCompanion::selectButtonFor(const QMimeData* data, const QPoint& at,
                                      QString& path) const {
  path = DraggedFile(data);
  if (path.isEmpty() || mainWindow_.isNull()) return 0;
  const QFileInfo file(path);
  const auto inside = [&](int groupId) {
    const QWidget* group = ControlWidget(mainWindow_.data(), groupId);
    return group != nullptr && group->geometry().contains(at);
  };
  // An input must be a file to read; an output anything but a folder.
  if (inside(kInputGroup) && file.isFile()) return main_dialog::kInputSelect;
  if (inside(kOutputGroup) && !file.isDir()) return main_dialog::kOutputSelect;
  return 0;
}

bool DesktopCompanion::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mainWindow_.data()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        QString path;
        if (selectButtonFor(drag->mimeData(), drag->position().toPoint(), path) != 0 ||
            !DraggedFiles(drag->mimeData()).isEmpty()) {
          drag->acceptProposedAction();
        } else {
          drag->ignore();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Several files, wherever they land, go to the batch window, opened once the drop is
        // over.
        if (const QStringList files = DraggedFiles(drop->mimeData()); !files.isEmpty()) {
          drop->acceptProposedAction();
          QTimer::singleShot(0, this, [this, files] { openBatchWindow(files); });
          return true;
        }
        QString path;
        const int button = selectButtonFor(drop->mimeData(), drop->position().toPoint(), path);
        if (button == 0) return false;
        drop->acceptProposedAction();
        // Chosen once the drop is over: choosing may ask a question, which must not run
        // inside the drag.
        QPointer<QDialog> window = mainWindow_;
        QTimer::singleShot(0, this, [this, window, button, path] {
          auto* select = qobject_cast<QAbstractButton*>(ControlWidget(window.data(), button));
          if (select == nullptr || !select->isEnabled()) return;
          const QByteArray bytes = QFile::encodeName(path);
          chooser_.chooseNext(
              std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
          select->click();
        });
        return true;
      }
      default:
        return false;
    }
  }
  if (watched == parameters_.data()) {
    if (event->type() == QEvent::Show) showScanBeside(*parameters_);
    if (event->type() == QEvent::Hide) keepScanWindow();
    return false;
  }
  if (event->type() == QEvent::Paint) {
    auto* label = qobject_cast<QLabel*>(watched);
    if (label != nullptr && !Fits(*label)) {
      PaintShortened(*label);
      return true;
    }
  }
  return false;
}

void DesktopCompanion::conversionStarted() {
  scanPending_ = false;
  delete scanWindow_.data();
  shownScan_.reset();
  notes_.clear();
  losses_.clear();
  if (beforeConversion_) beforeConversion_();
}

void DesktopCompanion::scanRead(const Session& session, std::span<const ConversionLoss> losses) {
  notes_ = ConversionNotes(session, losses);
  losses_.assign(losses.begin(), losses.end());
  shownScan_ = std::make_unique<PowderPattern>(session.pattern);
  scanPending_ = true;
}

void DesktopCompanion::showScanBeside(QDialog& parameters) {
  if (!scanPending_ || !scanWindow_.isNull()) return;
  // A window of the dialog's own, so that it takes the mouse while the dialog is modal, and
  // goes when the dialog goes.
  auto* window = new ScanWindow(&parameters);
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  window->showScan(session_.pattern, session_.selection.inputPath.view(), notes_);
  KeepBeside::Start(*window, parameters);
  window->show();
  scanWindow_ = window;
}

void DesktopCompanion::keepScanWindow() {
  ScanWindow* window = scanWindow_.data();
  if (window == nullptr || window->parentWidget() == mainWindow_.data()) return;
  const QRect place = window->geometry();
  const bool shown = window->isVisible();
  window->setParent(mainWindow_.data(), window->windowFlags());
  // Closed by the user, it is gone: the next conversion makes its own.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setGeometry(place);
  if (shown) window->show();
}

void DesktopCompanion::parametersClosed() {
  scanPending_ = false;
  keepScanWindow();
  if (!parameters_.isNull()) parameters_->removeEventFilter(this);
  parameters_.clear();
}

void DesktopCompanion::conversionEnded(bool converted, std::string_view message) {
  if (ScanWindow* window = scanWindow_.data(); window != nullptr && shownScan_ != nullptr) {
    std::vector<std::string> notes = notes_;
    const std::vector<std::string> outcome =
        OutcomeNotes(converted, message, shownScan_->pointCount,
                     FileNamePart(session_.selection.outputPath.trimmed()), losses_);
    notes.insert(notes.end(), outcome.begin(), outcome.end());
    window->showScan(*shownScan_, session_.selection.inputPath.view(), notes);
  }
  const std::optional<std::string>& created = chooser_.newOutput();
  if (converted || !created) return;
  const std::string output(session_.selection.outputPath.trimmed());
  if (output != *created) return;
  std::error_code error;
  if (!std::filesystem::is_regular_file(output, error) ||
      std::filesystem::file_size(output, error) != 0 || error) {
    return;
  }
  session_.outputChannel.close();
  std::filesystem::remove(output, error);
}

}  // namespace kavit
