#include "ui/qt/dialog_screenshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>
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
#include "ui/result_dialogs.h"

namespace kavit {

namespace {

constexpr std::string_view kSampleOutput = "quartz.gsa";
constexpr std::string_view kPlotFile = "scan_plot.png";
constexpr std::string_view kBatchFile = "batch_window.png";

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
  QApplication::processEvents();
  const bool saved = Framed(window).save(QFile::decodeName(path.c_str()), "PNG");
  window.close();
  return saved;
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
  return allSaved && plotSaved;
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
