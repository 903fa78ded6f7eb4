// The desktop program around its main dialog: the scan window beside the dataset parameters and
// the notes it keeps after them, files dropped on the window, long file names, files that no
// format reads, outputs never made by abandoned choices, the scan chooser, and the keys and
// lists of the window. Driven through the real widgets and Qt's file chooser.

#include <gtest/gtest.h>

#include <QAction>
#include <QAreaSeries>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineSeries>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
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
#include "ui/qt/batch_window.h"
#include "ui/qt/desktop_companion.h"
#include "ui/qt/desktop_questions.h"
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
  DesktopQuestions questions{toolkit};
  std::unique_ptr<Session> session = std::make_unique<Session>(questions, clock);
  QtFileChooser chooser;
  MainDialog main{toolkit, *session, chooser};
  DesktopCompanion companion{toolkit, *session, chooser, main};

  QtDesktop() {
    questions.follow(session.get());
    companion.setBeforeConversion([this] { questions.beforeReading(); });
  }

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

// The notes a scan window lists.
std::vector<std::string> NotesOf(ScanWindow& scan) {
  std::vector<std::string> notes;
  for (int i = 0; i < scan.notes().count(); ++i)
    notes.push_back(scan.notes().item(i)->text().toStdString());
  return notes;
}

TEST_F(QtDesktop, TheScanAndWhatItsConversionLosesShowBesideTheParametersAndStayWithTheOutcome) {
  const std::string input = file("scan.gsa", kGsasWithEsds);
  std::vector<std::string> notes;
  std::vector<std::string> notesAtTheEnd;
  bool kept = false;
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
    Answer(104, [&](QWidget& success) { Click(success, 1); });
    Click(window, kConvert);
    // The window outlives the parameters and the success dialog, its notes ending with the
    // outcome, and takes the mouse again.
    ScanWindow* scan = companion.scanWindow();
    ASSERT_NE(scan, nullptr);
    kept = scan->isVisible() && scan->parentWidget() == &window;
    notesAtTheEnd = NotesOf(*scan);
  });
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "the sigmas are not written: DBW has no column for them",
                       "the wavelengths are not written: DBW has no field for them"}));
  EXPECT_TRUE(kept);
  EXPECT_EQ(notesAtTheEnd,
            (std::vector<std::string>{"the sigmas are not written: DBW has no column for them",
                                      "the wavelengths are not written: DBW has no field for them",
                                      "Converted: 12 points written to scan.dbw"}));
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
    // Nothing but one file, on the input or the output part, is taken; several files go to
    // the batch window, and only when every one is a file.
    EXPECT_FALSE(Drop(window, kInputList, {dir.file("folder")}));
    EXPECT_FALSE(Drop(window, kInputList, {input, dir.file("folder")}));
    EXPECT_FALSE(Drop(window, kConvert, {input}));
    EXPECT_EQ(companion.batchWindow(), nullptr);
    EXPECT_TRUE(Drop(window, kInputList, {input, output}));
    ASSERT_NE(companion.batchWindow(), nullptr);
    companion.batchWindow()->close();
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

// A UXD scan of `points` counts, from 10 degrees in steps of 0.01.
std::string UxdOf(int points) {
  std::vector<std::string> lines{"_SAMPLE='Long'",
                                 "_WL1=1.54056",
                                 "_START=10.000",
                                 "_STEPSIZE=0.01",
                                 "_STEPCOUNT=" + std::to_string(points),
                                 "_COUNTS"};
  for (int point = 0; point < points; point += 8) {
    std::string line;
    for (int i = point; i < std::min(points, point + 8); ++i)
      line += "    " + std::to_string(100 + i % 50) + ".";
    lines.push_back(line);
  }
  return CrLf(lines);
}

TEST_F(QtDesktop, AFailedWriteKeepsTheNotesWithItsReasonUntilTheNextConversion) {
  // One point more than a Stoe raw file can count.
  const std::string tooLong = file("long.uxd", UxdOf(32768));
  const std::string good = file("good.uxd", Sample());
  std::string message;
  std::vector<std::string> notesWhileFailing;
  std::vector<std::string> notesAfter;
  QPointer<ScanWindow> first;
  bool firstGoneOnNextConvert = false;
  run([&](QWidget& window) {
    choose(window, kInputSelect, tooLong);
    choose(window, kOutputSelect, dir.file("long.raw"));
    Answer(102, [](QWidget& parameters) { Click(parameters, 1); });
    Answer(103, [&](QWidget& failure) {
      message = Shown(failure, failure_dialog::kMessage);
      if (companion.scanWindow() != nullptr) notesWhileFailing = NotesOf(*companion.scanWindow());
      Click(failure, 1);
    });
    Click(window, kConvert);
    first = companion.scanWindow();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    notesAfter = NotesOf(*first);

    // Another conversion takes the place of the last one's window.
    choose(window, kInputSelect, good);
    choose(window, kOutputSelect, dir.file("good.gsa"));
    Answer(102, [&](QWidget& parameters) {
      firstGoneOnNextConvert = first.isNull() && companion.scanWindow() != nullptr;
      Click(parameters, 1);
    });
    Answer(slit_dialog::kTemplate, [](QWidget& slit) { Click(slit, 1); });
    Answer(104, [](QWidget& success) { Click(success, 1); });
    Click(window, kConvert);
    // Closed by the user, it is gone.
    ASSERT_NE(companion.scanWindow(), nullptr);
    companion.scanWindow()->close();
    EXPECT_EQ(companion.scanWindow(), nullptr);
  });
  EXPECT_EQ(message, "ERROR WRITING OUTPUT FILE");
  const std::vector<std::string> outcome{
      "Not converted: ERROR WRITING OUTPUT FILE",
      "Why: the scan's 32768 points are too many: Stoe raw holds at most 32767 (a 16-bit point "
      "count)"};
  ASSERT_GE(notesAfter.size(), outcome.size());
  EXPECT_EQ(std::vector<std::string>(notesAfter.end() - 2, notesAfter.end()), outcome);
  EXPECT_EQ(notesWhileFailing, notesAfter);  // told while the failure is shown
  EXPECT_TRUE(firstGoneOnNextConvert);
  EXPECT_FALSE(std::filesystem::exists(dir.file("long.raw")));
}

// Whatever becomes of an output chosen, no file is made until a conversion writes the scan.
TEST_F(QtDesktop, AnOutputChosenAndAbandonedLeavesNoFile) {
  const std::string input = file("scan.uxd", Sample());
  const std::string broken = file("broken.uxd", CrLf({"_STEPCOUNT=2"}));
  struct Case {
    std::string name;
    std::function<void(QWidget& window)> abandon;
  };
  const std::vector<Case> cases{
      {"Reset", [&](QWidget& window) { Click(window, kReset); }},
      {"another name",
       [&](QWidget& window) { choose(window, kOutputSelect, dir.file("other.gsa")); }},
      {"Exit", [](QWidget&) {}},
      {"a failed reading",
       [&](QWidget& window) {
         choose(window, kInputSelect, broken);
         Answer(103, [](QWidget& failure) { Click(failure, 1); });
         Click(window, kConvert);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run([&](QWidget& window) {
      choose(window, kInputSelect, input);
      choose(window, kOutputSelect, dir.file("chosen.gsa"));
      c.abandon(window);
    });
    EXPECT_FALSE(std::filesystem::exists(dir.file("chosen.gsa")));
  }
  // Nothing but the two inputs: the other name chosen was never written either.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
    static_cast<void>(entry);
    ++files;
  }
  EXPECT_EQ(files, 2U);
}

TEST_F(QtDesktop, AFileNoFormatReadsClearsTheInputListAndSaysWhatItLooksLike) {
  const std::string scan = file("scan.uxd", Sample());
  const std::string picture = file("picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  run([&](QWidget& window) {
    choose(window, kInputSelect, scan);
    EXPECT_EQ(Selection(window, kInputList), 5);
    choose(window, kInputSelect, picture);
    EXPECT_EQ(Selection(window, kInputList), 1);
    const std::string said = "No format read here fits this file: it looks like a PNG IMAGE file";
    EXPECT_EQ(main.inputContentNote(), said);
    EXPECT_EQ(ControlWidget(&window, kInputList)->toolTip().toStdString(), said);
    EXPECT_EQ(ControlWidget(&window, kInputLabel)->toolTip().toStdString(), picture + "\n" + said);
    // A file a format reads takes the note away.
    choose(window, kInputSelect, scan);
    EXPECT_TRUE(ControlWidget(&window, kInputList)->toolTip().isEmpty());
    EXPECT_EQ(ControlWidget(&window, kInputLabel)->toolTip().toStdString(), scan);
  });
}

// Two banks of a GSAS fxye file, 2-theta in centidegrees.
const std::string kTwoBanks =
    CrLf({"# Calibrated wavelength = 0.5", "BANK 1 2 2 CONS 1000 2 0 0 FXYE", "1000 10 1",
          "1002 11 1", "BANK 2 3 3 CONS 2000 5 0 0 FXYE", "2000 20 2", "2005 21 2", "2010 22 2"});

TEST_F(QtDesktop, TheScanChooserTellsEachScanByItsRangeStepAndPoints) {
  const std::string banks = file("banks.fxye", kTwoBanks);
  std::vector<std::string> listed;
  run([&](QWidget& window) {
    choose(window, kInputSelect, banks);
    choose(window, kOutputSelect, dir.file("bank.xye"));
    Answer(scan_dialog::kTemplate, [&](QWidget& scans) {
      auto* list = test::Find<QComboBox>(scans, scan_dialog::kScanList);
      ASSERT_NE(list, nullptr);
      for (int i = 0; i < list->count(); ++i) listed.push_back(list->itemText(i).toStdString());
      EXPECT_EQ(test::Selection(scans, scan_dialog::kScanList), 1);
      test::Pick(scans, scan_dialog::kScanList, 2);
      Click(scans, 1);
    });
    Answer(wavelength_dialog::kTemplate, [](QWidget& wavelengths) { Click(wavelengths, 1); });
    // The scan chosen is the one read, and the notes name it.
    Answer(102, [&](QWidget& parameters) {
      EXPECT_EQ(Shown(parameters, parameters_dialog::kPointCount), "    3");
      EXPECT_EQ(Shown(parameters, parameters_dialog::kStart), "  20.000");
      ASSERT_NE(companion.scanWindow(), nullptr);
      const std::vector<std::string> notes = NotesOf(*companion.scanWindow());
      EXPECT_NE(std::find(notes.begin(), notes.end(), "the file holds 2 scans: scan 2 is read"),
                notes.end());
      Click(parameters, 1);
    });
    Answer(104, [](QWidget& success) { Click(success, 1); });
    Click(window, kConvert);
  });
  EXPECT_EQ(session->scanNumber, 2);
  EXPECT_EQ(listed, (std::vector<std::string>{"Scan 1: 10.000 to 10.020, step 0.0200, 2 points",
                                              "Scan 2: 20.000 to 20.100, step 0.0500, 3 points"}));
}

TEST_F(QtDesktop, SeveralFilesDroppedOrTheMenuEntryOpenTheBatchWindow) {
  const std::string a = file("a.uxd", Sample());
  const std::string b = file("b.uxd", Sample());
  run([&](QWidget& window) {
    EXPECT_EQ(companion.batchWindow(), nullptr);
    ASSERT_TRUE(Drop(window, kInputLabel, {a, b}));
    BatchWindow* batch = companion.batchWindow();
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(batch->isVisible());
    ASSERT_EQ(batch->entries().size(), 2U);
    EXPECT_EQ(batch->entries()[0].input, a);
    EXPECT_EQ(batch->entries()[1].input, b);
    // The main window keeps its files: none was chosen.
    EXPECT_EQ(Shown(window, kInputLabel), "No file selected");
    batch->close();
    EXPECT_EQ(companion.batchWindow(), nullptr);

    auto* entry = window.findChild<QAction*>(QStringLiteral("convertSeveral"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "Convert several files...");
    EXPECT_TRUE(window.actions().contains(entry));
    EXPECT_EQ(window.contextMenuPolicy(), Qt::ActionsContextMenu);
    entry->trigger();
    ASSERT_NE(companion.batchWindow(), nullptr);
    EXPECT_TRUE(companion.batchWindow()->entries().empty());
    companion.batchWindow()->close();
  });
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
