#include "ui/qt/dialog_screenshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/conversion_losses.h"
#include "core/session.h"
#include "formats/catalog/format_registry.h"
#include "ui/conversion_notes.h"
#include "ui/file_chooser.h"
#include "ui/main_dialog.h"
#include "ui/option_dialogs.h"
#include "ui/qt/batch_window.h"
#include "ui/qt/modal_answer.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/scan_plot.h"
#include "ui/qt/window_placement.h"
#include "ui/result_dialogs.h"

namespace kavit {

namespace {

constexpr std::string_view kSampleOutput = "quartz.gsa";
constexpr std::string_view kPlotFile = "scan_plot.png";
constexpr std::string_view kBatchFile = "batch_window.png";
constexpr std::string_view kBesideFile = "scan_beside_parameters.png";
constexpr std::string_view kLogarithmicFile = "scan_plot_logarithmic.png";
const QRect kDesktop(0, 0, 1280, 800);  // a laptop's screen, at the scale 1
constexpr int kDesktopMargin = 16;      // of desktop shown round the windows

// The bundled quartz scan, read through the program's own reader, so that the pictures show the
// numbers a user sees when trying the sample; the output named as in the main window's picture.
bool ReadSample(Session& session, const std::string& sample) {
  PowderPattern& pattern = session.pattern;
  pattern.maxPoints = PowderPattern::kCapacity;
  session.selection.inputPath.assign(sample);
  session.selection.outputPath.assign(kSampleOutput);
  if (!session.inputChannel.openForReading(sample)) return false;
  const FormatIndex uxd = ExtensionToFormat(ExtensionOf(FileNamePart(sample)), FormatList::input);
  const ConversionStatus status = ReadFormat(uxd, session);
  session.inputChannel.close();
  return status == ConversionStatus::success;
}

// The client area under a caption bar, as a window manager would frame it.
QImage Framed(QWidget& dialog) {
  const QPixmap client = dialog.grab();
  QFont captionFont = dialog.font();
  captionFont.setBold(true);
  const int bar = QFontMetrics(captionFont).height() + 10;
  QImage image(client.width() + 2, client.height() + bar + 1, QImage::Format_ARGB32);
  image.fill(QColor(90, 90, 90));
  QPainter painter(&image);
  painter.fillRect(1, 1, client.width(), bar - 1, QColor(55, 85, 140));
  painter.setPen(Qt::white);
  painter.setFont(captionFont);
  painter.drawText(QRect(8, 1, client.width() - 16, bar - 1), Qt::AlignLeft | Qt::AlignVCenter,
                   dialog.windowTitle());
  painter.drawPixmap(1, bar, client);
  return image;
}

void Click(QWidget& dialog, int controlId) {
  if (auto* button = qobject_cast<QAbstractButton*>(ControlWidget(&dialog, controlId)))
    button->click();
}

// Lets the windows lay themselves out and draw what that changes: a few turns of the event loop.
void Settle() {
  for (int turn = 0; turn < 4; ++turn) QApplication::processEvents();
}

// The scan window as it opens beside the dataset parameters when the sample is converted to the
// format of the main window's picture.
bool SaveScanPicture(const Session& session, const std::string& path) {
  const FormatIndex output =
      ExtensionToFormat(ExtensionOf(FileNamePart(kSampleOutput)), FormatList::output);
  const std::vector<ConversionLoss> losses = ConversionLosses(session.pattern, FormatAt(output));
  ScanWindow window;
  window.showScan(session.pattern, session.selection.inputPath.view(),
                  ConversionNotes(session, losses));
  window.show();
  Settle();
  const bool saved = Framed(window).save(QFile::decodeName(path.c_str()), "PNG");
  window.close();
  return saved;
}

// The scan window of the sample as the program opens it for a conversion to the format of the
// main window's picture.
void ShowSampleScan(ScanWindow& window, const Session& session) {
  const FormatIndex output =
      ExtensionToFormat(ExtensionOf(FileNamePart(kSampleOutput)), FormatList::output);
  const std::vector<ConversionLoss> losses = ConversionLosses(session.pattern, FormatAt(output));
  window.showScan(session.pattern, session.selection.inputPath.view(),
                  ConversionNotes(session, losses));
}

// The height of the caption bar that Framed draws above a window.
int CaptionHeight(const QImage& framed, const QWidget& window) {
  return framed.height() - window.height() - 1;
}

// The parameters dialog centred on a laptop's screen and the scan window where the program puts
// it beside them, on a piece of the desktop round both.
bool SaveBesidePicture(QWidget& parameters, const Session& session, const std::string& path) {
  ScanWindow window;
  ShowSampleScan(window, session);
  window.show();
  Settle();
  const QImage dialog = Framed(parameters);
  const QSize frame = Framed(window).size() - window.size();
  const QRect anchor(kDesktop.center() - QPoint(dialog.width() / 2, dialog.height() / 2),
                     dialog.size());
  const QSize least = window.minimumSizeHint().expandedTo(KeepBeside::kLeast) + frame;
  const QRect spot = PlaceBeside(kDesktop, anchor, window.size() + frame, least, KeepBeside::kGap);
  window.resize(spot.size() - frame);
  Settle();
  const QImage scan = Framed(window);
  window.close();

  const QRect shown =
      anchor.united(spot)
          .adjusted(-kDesktopMargin, -kDesktopMargin, kDesktopMargin, kDesktopMargin)
          .intersected(kDesktop);
  QImage image(shown.size(), QImage::Format_ARGB32);
  image.fill(QColor(58, 110, 165));
  QPainter painter(&image);
  painter.drawImage(anchor.topLeft() - shown.topLeft(), dialog);
  painter.drawImage(spot.topLeft() - shown.topLeft(), scan);
  painter.end();
  return image.save(QFile::decodeName(path.c_str()), "PNG");
}

// A mouse pointer drawn where the user's would be (an off-screen picture has none).
void DrawPointer(QImage& image, const QPoint& at) {
  const QPolygon arrow{{0, 0}, {0, 16}, {4, 12}, {7, 19}, {10, 18}, {7, 11}, {12, 11}};
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1.0));
  painter.setBrush(Qt::white);
  painter.drawPolygon(arrow.translated(at));
}

// The scan window on the logarithmic scale, the pointer on the strongest reflection and the
// readout of it.
bool SaveLogarithmicPicture(const Session& session, const std::string& path) {
  ScanWindow window;
  ShowSampleScan(window, session);
  window.show();
  Settle();
  window.scaleChoice().setCurrentIndex(
      window.scaleChoice().findData(static_cast<int>(IntensityScale::logarithmic)));
  Settle();

  const PowderPattern& pattern = session.pattern;
  const auto points = static_cast<std::size_t>(std::max(pattern.pointCount, 1));
  const auto strongest = static_cast<std::size_t>(
      std::max_element(pattern.intensities.begin(), pattern.intensities.begin() + points) -
      pattern.intensities.begin());
  ScanPlot& plot = window.plot();
  const double twoTheta =
      static_cast<double>(pattern.twoThetaStart) +
      static_cast<double>(strongest) * static_cast<double>(pattern.twoThetaStep);
  const std::vector<double> peak{static_cast<double>(pattern.intensities[strongest])};
  const double height =
      ScaledIntensity(peak[0], IntensityScale::logarithmic, LogarithmicFloor(peak));
  const QPoint over = plot.mapFromScene(plot.chart()->mapToScene(
      plot.chart()->mapToPosition(QPointF(twoTheta, height), plot.intensitySeries())));
  QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(plot.viewport()->mapToGlobal(over)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(plot.viewport(), &move);
  Settle();

  QImage image = Framed(window);
  const QPoint inWindow = plot.viewport()->mapTo(&window, over);
  DrawPointer(image, inWindow + QPoint(1, CaptionHeight(image, window)));
  window.close();
  return image.save(QFile::decodeName(path.c_str()), "PNG");
}

struct Shot {
  int templateId;
  std::string_view file;
  std::function<void(QWidget& dialog)> prepare;  // what the user has done before the picture
  std::function<void()> show;                    // runs the dialog as the program does
};

}  // namespace

bool SaveDialogScreenshots(const std::string& folder, const std::string& sample,
                           const std::function<void(std::string_view)>& writeLine) {
  QtToolkit toolkit;
  ToolkitQuestions questions(toolkit);
  const FixedClock clock(LocalDateTime{2003, 3, 5, 9, 7});
  auto session = std::make_unique<Session>(questions, clock);
  PowderPattern& pattern = session->pattern;
  if (!ReadSample(*session, sample)) {
    writeLine("Not read: " + sample);
    return false;
  }
  ScriptedFileChooser chooser;
  MainDialog mainDialog(toolkit, *session, chooser);

  const auto chosen = [&](QWidget&) {
    using namespace main_dialog;
    Dialog& main = mainDialog.dialog();
    toolkit.setText(main, kInputLabel, "quartz.uxd", ValueKind::text());
    toolkit.setInteger(main, kInputList, 5, ValueKind::selection());
    toolkit.setText(main, kOutputLabel, "quartz.gsa", ValueKind::text());
    toolkit.setInteger(main, kOutputList, 3, ValueKind::selection());
    toolkit.setLogical(main, kConvert, true, ValueKind::enabled());
  };
  const auto nothing = [](QWidget&) {};
  const std::vector<Shot> shots{
      {main_dialog::kTemplate, "101_main.png", chosen, [&] { mainDialog.run(writeLine); }},
      {parameters_dialog::kTemplate, "102_dataset_parameters.png", nothing,
       [&] { ParametersDialogShow(toolkit, pattern); }},
      {failure_dialog::kTemplate, "103_conversion_failed.png", nothing,
       [&] { FailureDialogShow(toolkit, "ERROR READING INPUT FILE AFTER LINE   27"); }},
      {success_dialog::kTemplate, "104_successful_conversion.png", nothing,
       [&] { SuccessDialogShow(toolkit, pattern, session->selection); }},
      {wavelength_dialog::kTemplate, "105_wavelength.png", nothing,
       [&] { WavelengthDialog(toolkit, pattern); }},
      {xy_input_dialog::kTemplate, "106_xy_input.png", nothing,
       [&] { XyInputDialog(toolkit, pattern); }},
      {slit_dialog::kTemplate, "107_slit_configuration.png",
       [](QWidget& dialog) { Click(dialog, slit_dialog::kRenormalise); },
       [&] { SlitConfigurationDialog(toolkit); }},
      {ascii_output_dialog::kTemplate, "108_ascii_output.png", nothing,
       [&] { AsciiOutputDialog(toolkit, pattern); }},
  };

  bool allSaved = true;
  for (const Shot& shot : shots) {
    const std::string path = folder + "/" + std::string(shot.file);
    // An answer still waiting when its dialog's turn is over does nothing.
    auto turn = std::make_shared<bool>(true);
    auto saved = std::make_shared<bool>(false);
    const auto picture = [turn, saved, shot, path](QWidget& dialog) {
      if (!*turn) return;
      shot.prepare(dialog);
      *saved = Framed(dialog).save(QFile::decodeName(path.c_str()), "PNG");
      static_cast<QDialog&>(dialog).reject();
    };
    const auto missed = [turn](QWidget* active) {
      if (!*turn) return;
      if (auto* dialog = qobject_cast<QDialog*>(active)) dialog->reject();
    };
    AnswerNextModal(AnswerTemplate(shot.templateId, picture, missed));
    shot.show();
    *turn = false;
    writeLine((*saved ? "Saved " : "Not saved: ") + path);
    allSaved = allSaved && *saved;
    ReadSample(*session, sample);  // the option dialogs change the scan they ask about
  }
  const std::string plotPath = folder + "/" + std::string(kPlotFile);
  const bool plotSaved = SaveScanPicture(*session, plotPath);
  writeLine((plotSaved ? "Saved " : "Not saved: ") + plotPath);

  const std::string besidePath = folder + "/" + std::string(kBesideFile);
  auto besideSaved = std::make_shared<bool>(false);
  AnswerNextModal(AnswerTemplate(
      parameters_dialog::kTemplate,
      [&session, besideSaved, besidePath](QWidget& parameters) {
        *besideSaved = SaveBesidePicture(parameters, *session, besidePath);
        static_cast<QDialog&>(parameters).reject();
      },
      [](QWidget* active) {
        if (auto* dialog = qobject_cast<QDialog*>(active)) dialog->reject();
      }));
  ParametersDialogShow(toolkit, pattern);
  writeLine((*besideSaved ? "Saved " : "Not saved: ") + besidePath);

  const std::string logarithmicPath = folder + "/" + std::string(kLogarithmicFile);
  const bool logarithmicSaved = SaveLogarithmicPicture(*session, logarithmicPath);
  writeLine((logarithmicSaved ? "Saved " : "Not saved: ") + logarithmicPath);
  return allSaved && plotSaved && *besideSaved && logarithmicSaved;
}

}  // namespace kavit

namespace kavit {

bool SaveBatchScreenshot(const std::string& folder, const std::string& sample,
                         const std::function<void(std::string_view)>& writeLine) {
  // Copies of the sample and a file that is no scan, in a folder of their own, converted on one
  // thread and stopped after five files: the picture shows the bar part-way, files converted,
  // one failed and one left by Cancel.
  QTemporaryDir work;
  if (!work.isValid()) return false;
  const QString inputs = work.filePath(QStringLiteral("scans"));
  const QString outputs = work.filePath(QStringLiteral("converted"));
  QDir().mkpath(inputs);
  QDir().mkpath(outputs);
  QStringList files;
  for (const char* name : {"quartz_01.uxd", "quartz_02.uxd", "quartz_03.uxd", "readme.txt",
                           "quartz_04.uxd", "quartz_05.uxd", "quartz_06.uxd"}) {
    const QString path = QDir(inputs).filePath(QString::fromLatin1(name));
    if (path.endsWith(QStringLiteral(".uxd"))) {
      if (!QFile::copy(QFile::decodeName(sample.c_str()), path)) return false;
    } else {
      QFile text(path);
      if (!text.open(QIODevice::WriteOnly)) return false;
      text.write("Scans of the quartz standard, March 2003.\r\n");
    }
    files.append(path);
  }
  QtToolkit toolkit;
  BatchWindow window(toolkit);
  window.setThreads(1);
  window.addFiles(files);
  window.setOutputFormat(FormatByBatchId("xye", FormatList::output).value_or(0));
  window.setFolder(outputs);
  window.setProgressHook([&window](std::size_t done, std::size_t) {
    if (done == 5) window.cancel();
  });
  window.show();
  if (!window.start()) return false;
  QDeadlineTimer deadline(60000);
  while (window.running() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QApplication::processEvents();
  const std::string path = folder + "/" + std::string(kBatchFile);
  const bool saved =
      !window.running() && Framed(window).save(QFile::decodeName(path.c_str()), "PNG");
  writeLine((saved ? "Saved " : "Not saved: ") + path);
  return saved;
}

}  // namespace kavit
