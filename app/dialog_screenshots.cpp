/*
 * Draws the program's dialogs into PNG files by running each as the program does and answering it
 * from code. SaveDialogScreenshots sets up one session with a sample scan and walks a table of
 * shots. For each it first queues an answer for the dialog's template, then shows the dialog; the
 * answer prepares it, saves its framed picture and rejects it. The shots share the session's scan,
 * which is refilled after each one.
 */
#include "app/dialog_screenshots.h"

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/session.h"
#include "ui/file_chooser.h"
#include "ui/main_dialog.h"
#include "ui/option_dialogs.h"
#include "ui/qt/modal_answer.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/result_dialogs.h"

namespace kavit {

namespace {

// A quartz scan as a diffractometer of the time would have written it.
void FillTypicalScan(PowderPattern& pattern) {
  pattern.title.assign("Quartz SRM 1878a, Cu K-alpha, 40 kV 30 mA");
  pattern.twoThetaStart = 10.0F;
  pattern.twoThetaEnd = 70.0F;
  pattern.twoThetaStep = 0.02F;
  // Both ends count: (70 - 10) / 0.02 is 3000 steps, so 3001 points.
  pattern.pointCount = 3001;
  pattern.countTime = 1.0F;
  pattern.wavelength1 = 1.54056F;
  pattern.wavelength2 = 1.54439F;
  pattern.intensityRatio = 0.5F;
  pattern.inputPath.assign("/home/lab/scans/quartz.uxd");
  pattern.outputPath.assign("/home/lab/refine/quartz.gsa");
}

// The client area under a caption bar, as a window manager would frame it.
QImage Framed(QWidget& dialog) {
  const QPixmap client = dialog.grab();
  QFont captionFont = dialog.font();
  captionFont.setBold(true);
  const int bar = QFontMetrics(captionFont).height() + 10;
  // One grey pixel stays visible all round: a 400 by 300 client under a 26 pixel bar gives a 402
  // by 327 image, with the client drawn at (1, 26).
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

// Does nothing when the id has no widget or the widget is no button, since the cast then gives
// null.
void Click(QWidget& dialog, int controlId) {
  if (auto* button = qobject_cast<QAbstractButton*>(ControlWidget(&dialog, controlId)))
    button->click();
}

// `prepare` runs from the answer while `show` is still running, so it acts on the live dialog.
struct Shot {
  int templateId;
  std::string_view file;
  std::function<void(QWidget& dialog)> prepare;  // what the user has done before the picture
  std::function<void()> show;                    // runs the dialog as the program does
};

}  // namespace

bool SaveDialogScreenshots(const std::string& folder,
                           const std::function<void(std::string_view)>& writeLine) {
  QtToolkit toolkit;
  ToolkitQuestions questions(toolkit);
  // A fixed time keeps whatever the session takes from its clock the same on each run.
  const FixedClock clock(LocalDateTime{2003, 3, 5, 9, 7});
  auto session = std::make_unique<Session>(questions, clock);
  PowderPattern& pattern = session->pattern;
  FillTypicalScan(pattern);
  ScriptedFileChooser chooser;
  MainDialog mainDialog(toolkit, *session, chooser);

  // Sets the controls directly instead of going through the chooser; it holds references to this
  // function's locals and must not outlive them.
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
       [&] { SuccessDialogShow(toolkit, pattern); }},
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
    // Shared, and captured by value with the shot and path, because an answer may still be waiting
    // when this iteration has ended and its locals are gone.
    auto saved = std::make_shared<bool>(false);
    const auto picture = [turn, saved, shot, path](QWidget& dialog) {
      if (!*turn) return;
      shot.prepare(dialog);
      *saved = Framed(dialog).save(QFile::decodeName(path.c_str()), "PNG");
      static_cast<QDialog&>(dialog).reject();
    };
    // Rejects whichever dialog is active instead, so the run can go on; `saved` stays false and
    // the shot is reported as not saved.
    const auto missed = [turn](QWidget* active) {
      if (!*turn) return;
      if (auto* dialog = qobject_cast<QDialog*>(active)) dialog->reject();
    };
    AnswerNextModal(AnswerTemplate(shot.templateId, picture, missed));
    shot.show();
    *turn = false;
    writeLine((*saved ? "Saved " : "Not saved: ") + path);
    // One failed shot does not stop the rest, but makes the result false.
    allSaved = allSaved && *saved;
    FillTypicalScan(pattern);  // the option dialogs change the scan they ask about
  }
  return allSaved;
}

}  // namespace kavit
