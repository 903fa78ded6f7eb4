// kavit: the desktop program. Its window is the main dialog; every conversion runs inside it.

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/session.h"
#include "ui/main_dialog.h"
#include "ui/qt/desktop_companion.h"
#include "ui/qt/desktop_questions.h"
#include "ui/qt/dialog_screenshots.h"
#include "ui/qt/qt_file_chooser.h"
#include "ui/qt/qt_icons.h"
#include "ui/qt/qt_toolkit.h"

namespace {

constexpr std::string_view kScreenshotOption = "--screenshots";

void WriteError(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

// The folder of the hidden option "--screenshots FOLDER", which saves a picture of every
// dialog instead of running the program.
std::optional<std::string> ScreenshotFolder(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == kScreenshotOption) return std::string(argv[i + 1]);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::string> screenshots = ScreenshotFolder(argc, argv);
  // Pictures are drawn off screen unless a platform is asked for, so that they do not depend
  // on the desktop they are made on.
  if (screenshots && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") ||
                       !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                       !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
  if (!display) {
    WriteError(
        "kavit: no display to open its window on (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM "
        "are unset); kavit-convert converts files without one");
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kavit"));
  // The settings (the folder last used) are kept under this name.
  QApplication::setOrganizationName(QStringLiteral("kavit"));
  QApplication::setApplicationVersion(QStringLiteral(KAVIT_VERSION));
  QApplication::setWindowIcon(kavit::ProgramIcon());
  // The program ends when its main dialog's run ends, not when a window closes.
  QApplication::setQuitOnLastWindowClosed(false);

  if (screenshots) {
    const bool dialogs =
        kavit::SaveDialogScreenshots(*screenshots, KAVIT_SAMPLES_DIR "/quartz.uxd", WriteError);
    const bool batch =
        kavit::SaveBatchScreenshot(*screenshots, KAVIT_SAMPLES_DIR "/quartz.uxd", WriteError);
    return dialogs && batch ? 0 : 1;
  }
  if (QApplication::arguments().size() > 1) {
    WriteError("Usage: kavit (no arguments; kavit-convert converts files from the command line)");
    return 2;
  }

  kavit::QtToolkit toolkit;
  kavit::QtFileChooser chooser;
  const kavit::SystemClock clock;
  kavit::DesktopQuestions questions(toolkit);
  auto session = std::make_unique<kavit::Session>(questions, clock);
  questions.follow(session.get());
  kavit::MainDialog mainDialog(toolkit, *session, chooser);
  kavit::DesktopCompanion companion(toolkit, *session, chooser, mainDialog);
  companion.setBeforeConversion([&questions] { questions.beforeReading(); });
  return mainDialog.run(WriteError) ? 0 : 1;
}
