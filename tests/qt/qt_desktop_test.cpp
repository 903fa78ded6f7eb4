// The desktop program around its main dialog: the scan window beside the dataset parameters,
// files dropped on the window, long file names, outputs left behind by failed conversions, and
// the keys and lists of the window. Driven through the real widgets and Qt's file chooser.

#include <gtest/gtest.h>

#include <QAreaSeries>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineSeries>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/session.h"
#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"
#include "ui/main_dialog.h"
#include "ui/option_dialogs.h"
#include "ui/qt/desktop_companion.h"
#include "ui/qt/qt_file_chooser.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/scan_plot.h"

namespace kavit {
namespace {

using namespace main_dialog;
using test::Answer;
using test::AnswerWindow;
using test::Click;
using test::CrLf;
using test::ReadFile;
using test::Selection;
using test::Shown;
using test::TempDir;
using test::WriteFile;

// Twelve points with their esds, 2-theta from 10 in steps of 0.02 (GSAS: centidegrees).
const std::string kGsasWithEsds = CrLf({
    "Quartz with esds",
    "BANK  1          12         3  CONST   1000.00000   2.00000 0.0 0.0 ESD",
    "     100     10.     200     14.     300     17.     400     20.     500     22.",
    "     600     24.     700     26.     800     28.     900     30.    1000     32.",
    "    1100     33.    1200     35.",
});

std::string Sample() { return ReadFile(std::string(KAVIT_SAMPLES_DIR) + "/quartz.uxd"); }

struct QtDesktop : ::testing::Test {
  TempDir dir;
  QtToolkit toolkit;
  FixedClock clock{LocalDateTime{2003, 3, 5, 9, 7}};
  ToolkitQuestions questions{toolkit};
  std::unique_ptr<Session> session = std::make_unique<Session>(questions, clock);
  QtFileChooser chooser;
  MainDialog main{toolkit, *session, chooser};
  DesktopCompanion companion{toolkit, *session, chooser, main};

  // Runs the window: the steps act on it, then Exit is pressed.
  void run(const std::function<void(QWidget& window)>& steps) {
    Answer(kTemplate, [steps](QWidget& window) {
      steps(window);
      Click(window, kExit);
    });
    ASSERT_TRUE(main.run([](std::string_view line) { ADD_FAILURE() << line; }));
  }
  std::string file(const std::string& name, const std::string& content) {
    WriteFile(dir.file(name), content);
    return dir.file(name);
  }
  // Chooses a file through its Select button; an output is taken after saying yes to creating
  // or replacing it.
  void choose(QWidget& window, int selectButton, const std::string& path) {
    if (selectButton == kOutputSelect) {
      AnswerWindow<QMessageBox>(
          [](QMessageBox& question) { question.button(QMessageBox::Yes)->click(); });
    }
    chooser.chooseNext(path);
    Click(window, selectButton);
  }
};

// Every window that a modal dialog keeps from the mouse and the keys while it runs.
struct BlockedWindows final : QObject {
  BlockedWindows() { qApp->installEventFilter(this); }
  ~BlockedWindows() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowBlocked) blocked.push_back(watched);
    return false;
  }
  std::vector<QObject*> blocked;
};

TEST_F(QtDesktop, TheScanAndWhatItsConversionLosesShowBesideTheParametersUntilTheyClose) {
  const std::string input = file("scan.gsa", kGsasWithEsds);
  std::vector<std::string> notes;
  bool gone = false;
  BlockedWindows blocking;
  run([&](QWidget& window) {
    choose(window, kInputSelect, input);
    choose(window, kOutputSelect, dir.file("scan.dbw"));
    Answer(wavelength_dialog::kTemplate, [](QWidget& wavelengths) { Click(wavelengths, 1); });
    Answer(102, [&](QWidget& parameters) {
      ScanWindow* scan = companion.scanWindow();
      ASSERT_NE(scan, nullptr);
      EXPECT_TRUE(scan->isVisible());
      // A window of the modal dialog's own, so that the mouse reaches it: zooming works.
      EXPECT_EQ(scan->parentWidget(), &parameters);
      EXPECT_TRUE(scan->isWindow());
      EXPECT_EQ(std::count(blocking.blocked.begin(), blocking.blocked.end(), scan), 0);
      EXPECT_GT(std::count(blocking.blocked.begin(), blocking.blocked.end(), &window), 0);
      EXPECT_EQ(scan->windowTitle(), "Scan as read: scan.gsa");
      const QLineSeries& drawn = *scan->plot().intensitySeries();
      ASSERT_EQ(drawn.count(), 12);
      EXPECT_DOUBLE_EQ(drawn.at(0).x(), 10.0);
      EXPECT_NEAR(drawn.at(11).x(), 10.22, 1e-6);
      EXPECT_EQ(drawn.at(11).y(), 1200.0);
      ASSERT_NE(scan->plot().sigmaBand(), nullptr);
      EXPECT_EQ(scan->plot().sigmaBand()->upperSeries()->at(0), QPointF(10.0, 110.0));
      for (int i = 0; i < scan->notes().count(); ++i) {
        notes.push_back(scan->notes().item(i)->text().toStdString());
      }
      Click(parameters, 1);
    });
    Answer(104, [&](QWidget& success) {
      gone = companion.scanWindow() == nullptr;
      Click(success, 1);
    });
    Click(window, kConvert);
  });
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "the sigmas are not written: DBW has no column for them",
                       "the wavelengths are not written: DBW has no field for them"}));
  EXPECT_TRUE(gone);
  EXPECT_NE(ReadFile(dir.file("scan.dbw")).find("    100     200     300"), std::string::npos);
}

// Drags one or more files over the window and drops them at a control's middle; true when the
// window took the drop.
bool Drop(QWidget& window, int controlId, const std::vector<std::string>& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : paths)
    urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
  data.setUrls(urls);
  const QPoint at = ControlWidget(&window, controlId)->geometry().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  // The file is chosen once the drop is over.
  QApplication::processEvents();
  return drop.isAccepted();
}

TEST_F(QtDesktop, AFileDroppedOnTheInputOrOutputPartIsChosenAsThroughSelect) {
  const std::string input = file("scan.uxd", Sample());
  const std::string output = file("old.gsa", "kept until written\r\n");
  std::filesystem::create_directories(dir.file("folder"));
  run([&](QWidget& window) {
    // Nothing but one file, on the input or the output part, is taken.
    EXPECT_FALSE(Drop(window, kInputList, {dir.file("folder")}));
    EXPECT_FALSE(Drop(window, kInputList, {input, output}));
    EXPECT_FALSE(Drop(window, kConvert, {input}));
    EXPECT_EQ(Shown(window, kInputLabel), "No file selected");

    EXPECT_TRUE(Drop(window, kInputLabel, {input}));
    EXPECT_EQ(Shown(window, kInputLabel), "scan.uxd");
    EXPECT_EQ(Selection(window, kInputList), 5);
    // An existing output is replaced only after asking.
    bool asked = false;
    AnswerWindow<QMessageBox>([&](QMessageBox& question) {
      asked = question.text() == ReplacePromptText(QString::fromStdString(output));
      question.button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(Drop(window, kOutputSelect, {output}));
    EXPECT_TRUE(asked);
    EXPECT_EQ(Shown(window, kOutputLabel), "old.gsa");
    EXPECT_EQ(Selection(window, kOutputList), 3);
    EXPECT_TRUE(test::Enabled(window, kConvert));
  });
  EXPECT_EQ(session->selection.inputPath.trimmed(), input);
  EXPECT_EQ(session->selection.outputPath.trimmed(), output);
  EXPECT_EQ(ReadFile(output), "kept until written\r\n");
}

TEST_F(QtDesktop, ALongFileNameIsShortenedInItsMiddleWithTheWholePathAsItsTip) {
  const std::string name =
      "quartz_standard_srm1878a_coupled_scan_of_the_fifth_of_march_two_thousand_three.uxd";
  const std::string input = file(name, Sample());
  const std::string shortName = file("q.uxd", Sample());
  run([&](QWidget& window) {
    auto* label = test::Find<QLabel>(window, kInputLabel);
    ASSERT_NE(label, nullptr);
    choose(window, kInputSelect, input);
    EXPECT_EQ(label->text().toStdString(), name);  // the text is the whole name
    const QString shown = ShownFileName(*label);
    EXPECT_TRUE(shown.startsWith("quartz_"));
    EXPECT_TRUE(shown.endsWith(".uxd"));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LT(label->fontMetrics().horizontalAdvance(shown), label->width());
    EXPECT_EQ(label->toolTip().toStdString(), input);
    EXPECT_FALSE(label->grab().isNull());  // drawn shortened

    choose(window, kInputSelect, shortName);
    EXPECT_EQ(ShownFileName(*label), "q.uxd");
    EXPECT_EQ(label->toolTip().toStdString(), shortName);
    Click(window, kReset);
    EXPECT_TRUE(label->toolTip().isEmpty());
  });
}

TEST_F(QtDesktop, AFailedConversionRemovesTheNewOutputItLeftEmptyAndNothingElse) {
  const std::string good = file("good.uxd", Sample());
  const std::string broken = file("broken.uxd", CrLf({"_STEPCOUNT=2"}));
  file("old.uxd", "an older scan\r\n");
  struct Case {
    std::string input;
    std::string output;
    bool converts;
    std::optional<std::string> left;  // a failure's output afterwards; nothing when removed
  };
  const std::vector<Case> cases{
      {broken, "new.uxd", false, std::nullopt},
      {broken, "old.uxd", false, "an older scan\r\n"},
      {good, "made.uxd", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    run([&](QWidget& window) {
      choose(window, kInputSelect, c.input);
      choose(window, kOutputSelect, dir.file(c.output));
      // Choosing a file makes none: only a conversion's whole output does.
      EXPECT_EQ(std::filesystem::exists(dir.file(c.output)), c.output == "old.uxd");
      if (c.converts) {
        Answer(102, [](QWidget& parameters) { Click(parameters, 1); });
        Answer(104, [](QWidget& success) { Click(success, 1); });
      } else {
        Answer(103, [](QWidget& failure) { Click(failure, 1); });
      }
      Click(window, kConvert);
    });
    if (c.converts) {
      EXPECT_NE(ReadFile(dir.file(c.output)).find("_COUNTS"), std::string::npos);
    } else if (c.left) {
      EXPECT_EQ(ReadFile(dir.file(c.output)), *c.left);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir.file(c.output)));
    }
  }
}

// The main window has no default button: Enter in a format list presses none of its buttons,
// while a focused button still takes Enter as a press.
TEST(QtDesktopKeys, EnterOnAFormatListPressesNoButton) {
  QtToolkit toolkit;
  Dialog dialog;
  ASSERT_TRUE(toolkit.initDialog(kTemplate, dialog));
  std::vector<int> pressed;
  for (const int button : {kInputSelect, kOutputSelect, kConvert, kReset, kExit}) {
    toolkit.setHandler(
        dialog, button, [&pressed](Dialog&, int id, int) { pressed.push_back(id); },
        ValueKind::standard());
  }
  toolkit.setLogical(dialog, kConvert, true, ValueKind::enabled());
  const auto enterOn = [&](int controlId) {
    Answer(kTemplate, [&, controlId](QWidget& shown) {
      QWidget* focused = ControlWidget(&shown, controlId);
      focused->setFocus();
      QTest::keyClick(focused, Qt::Key_Return);
      QTest::keyClick(focused, Qt::Key_Enter, Qt::KeypadModifier);
      toolkit.closeDialog(dialog, 7);
    });
    return toolkit.runModal(dialog);
  };
  EXPECT_EQ(enterOn(kInputList), 7);
  EXPECT_EQ(enterOn(kOutputList), 7);
  EXPECT_TRUE(pressed.empty());
  EXPECT_EQ(enterOn(kReset), 7);
  EXPECT_EQ(pressed, (std::vector<int>{kReset, kReset}));
  toolkit.releaseDialog(dialog);
}

TEST_F(QtDesktop, AnOpenFormatListKeepsToItsTemplatesHeightAndScrolls) {
  run([&](QWidget& window) {
    for (const int id : {kInputList, kOutputList}) {
      SCOPED_TRACE(id);
      auto* list = test::Find<QComboBox>(window, id);
      ASSERT_NE(list, nullptr);
      const DialogTemplate& source = *FindDialogTemplate(kTemplate);
      const auto control = std::find_if(source.controls.begin(), source.controls.end(),
                                        [id](const ControlTemplate& c) { return c.id == id; });
      const int room = ToPixels(control->rect, toolkit.baseUnits()).height() - list->height();
      list->showPopup();
      QAbstractItemView& view = *list->view();
      const int row = view.sizeHintForRow(0);
      ASSERT_GT(row, 0);
      // As many whole rows as the room holds; a scroll bar for the entries beyond them (the
      // input list has more, the output list fits).
      const int rows = view.viewport()->height() / row;
      EXPECT_EQ(rows, std::min(list->count(), room / row));
      EXPECT_EQ(view.verticalScrollBar()->maximum() > 0, list->count() > rows);
      if (id == kInputList) {
        EXPECT_LT(rows, list->count());
      }
      // Below the list, not over it.
      EXPECT_GE(view.mapToGlobal(QPoint(0, 0)).y(),
                list->mapToGlobal(QPoint(0, list->height())).y() - 1);
      list->hidePopup();
    }
  });
}

}  // namespace
}  // namespace kavit
