/*
 * Checks a Qt dialog toolkit in three steps: control geometry against the templates, each
 * operation's answer against an in-memory toolkit, and full modal runs driven by simulated mouse
 * and key events. A Dialog goes through initDialog, gets its values and handlers, may be run with
 * runModal, is read back and is then released. Since runModal does not return until the dialog
 * closes, the user's part is queued with Answer beforehand and runs inside the modal loop. The run
 * tests share a fixture whose toolkit, dialog and call list record which handlers ran and in what
 * order.
 */
#include "ui/qt/qt_toolkit.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "formats/catalog/format_registry.h"
#include "tests/qt/qt_test_support.h"
#include "ui/control_ids.h"
#include "ui/memory_toolkit.h"
#include "ui/option_dialogs.h"

namespace kavit {
namespace {

using test::Answer;
using test::Click;
using test::Pick;
using test::Shown;
using test::Type;

// ---- placing the controls ----

TEST(QtToolkitUnits, DialogUnitsBecomePixelsRoundedToTheNearest) {
  // One conversion: x and width scale by averageCharWidth / 4, y and height by fontHeight / 8. For
  // {10, 5, 230, 30} with units {6, 13} that is 10 * 6 / 4 = 15, 5 * 13 / 8 = 8.125, 230 * 6 / 4 =
  // 345 and 30 * 13 / 8 = 48.75. The four numbers are rounded separately, so the width is not
  // derived from a rounded right edge.
  struct Case {
    DialogRect rect;
    DialogBaseUnits units;
    QRect pixels;
  };
  const std::vector<Case> cases{
      {{0, 0, 4, 8}, {6, 13}, {0, 0, 6, 13}},         // four across and eight down: one base unit
      {{10, 5, 230, 30}, {6, 13}, {15, 8, 345, 49}},  // 8.125 down to 8, 48.75 up to 49
      {{1, 4, 2, 12}, {6, 13}, {2, 7, 3, 20}},        // halves (1.5, 6.5, 19.5) round up
      {{257, 156, 257, 156}, {8, 14}, {514, 273, 514, 273}},
      {{111, 15, 40, 14}, {7, 15}, {194, 28, 70, 26}},  // 194.25, 28.125, 26.25
  };
  for (const Case& c : cases) {
    // The x values of the cases all differ, so x alone tells which one failed.
    SCOPED_TRACE(c.rect.x);
    EXPECT_EQ(ToPixels(c.rect, c.units), c.pixels);
  }
}

TEST(QtToolkitUnits, EveryDialogAndControlTakesItsTemplatesPlace) {
  QtToolkit toolkit;
  // Read once, before any dialog exists, and used for every template below: the units have to be
  // the same for all dialogs of one toolkit.
  const DialogBaseUnits units = toolkit.baseUnits();
  // The units start from the font's own and only grow to let the texts fit.
  const DialogBaseUnits measured = BaseUnitsOf(toolkit.font());
  EXPECT_GE(units.averageCharWidth, measured.averageCharWidth);
  EXPECT_GE(units.fontHeight, measured.fontHeight);
  // Without this a measurement of zero would satisfy both comparisons above.
  EXPECT_GT(measured.averageCharWidth, 0);
  for (const DialogTemplate& source : AllDialogTemplates()) {
    SCOPED_TRACE(source.id);
    Dialog dialog;
    ASSERT_TRUE(toolkit.initDialog(source.id, dialog));
    QDialog* widget = toolkit.widgetOf(dialog);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(TemplateIdOf(widget), source.id);
    EXPECT_EQ(widget->windowTitle().toStdString(), source.caption);
    // Only the size is compared, because the template's rectangle starts at 0, 0 here and says
    // nothing about where the window appears on the screen.
    EXPECT_EQ(widget->size(), ToPixels({0, 0, source.width, source.height}, units).size());
    for (const ControlTemplate& control : source.controls) {
      // Controls with this id cannot be told apart by a lookup on the id, so their places are not
      // checked.
      if (control.id == kNoControlId) continue;
      SCOPED_TRACE(control.id);
      QWidget* placed = ControlWidget(widget, control.id);
      ASSERT_NE(placed, nullptr);
      const QRect expected = ToPixels(control.rect, units);
      EXPECT_EQ(placed->pos(), expected.topLeft());
      EXPECT_EQ(placed->width(), expected.width());
      // A drop-down list is as high as one entry; its template height is the dropped list's.
      if (control.kind == ControlKind::dropDownList) {
        // Strictly less: a list given its full template height would cover the controls below it
        // even when closed.
        EXPECT_LT(placed->height(), expected.height());
      } else {
        EXPECT_EQ(placed->height(), expected.height());
      }
      // geometry() is in the parent's coordinates and rect() starts at 0, 0, so the two compare
      // directly for a child of the dialog. Rounding position and size separately could push an
      // edge one pixel out, which this would catch.
      EXPECT_TRUE(widget->rect().contains(placed->geometry())) << "outside its dialog";
    }
    EXPECT_EQ(ControlWidget(widget, 9999), nullptr);
    toolkit.releaseDialog(dialog);
  }
}

// The texts of the templates, and the longest the program puts into them, show whole.
TEST(QtToolkitUnits, EveryTextShowsWholeInItsControl) {
  QtToolkit toolkit;
  // A text that the program sets at run time, as opposed to one that stands in the template.
  struct ProgramText {
    int templateId;
    int controlId;
    std::string text;
  };
  const std::vector<ProgramText> texts{
      {main_dialog::kTemplate, main_dialog::kInputLabel, "No file selected"},
      {parameters_dialog::kTemplate, parameters_dialog::kStart, "  10.000"},
      {parameters_dialog::kTemplate, parameters_dialog::kPointCount, "*****"},
      {parameters_dialog::kTemplate, parameters_dialog::kWavelength1, "1.54056"},
      {failure_dialog::kTemplate, failure_dialog::kMessage,
       "ERROR READING INPUT FILE AFTER LINE99999"},
      {failure_dialog::kTemplate, failure_dialog::kMessage, "THIS DATA FORMAT NOT YET AVAILABLE"},
      {success_dialog::kTemplate, success_dialog::kCountLine, "  99999 Data converted"},
      {slit_dialog::kTemplate, slit_dialog::kWarning, std::string(SlitWarningText())},
  };
  for (const DialogTemplate& source : AllDialogTemplates()) {
    Dialog dialog;
    ASSERT_TRUE(toolkit.initDialog(source.id, dialog));
    for (const ProgramText& t : texts) {
      // The texts go in through the toolkit, not straight into the widgets, so that they are
      // measured in the form the toolkit shows them.
      if (t.templateId == source.id)
        toolkit.setText(dialog, t.controlId, t.text, ValueKind::text());
    }
    // The format lists, filled as the main dialog fills them.
    for (const int list : {main_dialog::kInputList, main_dialog::kOutputList}) {
      // Every dialog of the loop is asked for both lists; one that lacks the list refuses the
      // count and is passed over. The count has to come first, since it creates the entries that
      // the row loop then names, numbered from 1.
      if (!toolkit.setInteger(dialog, list, InputFormatCount(), ValueKind::entryCount())) continue;
      for (FormatIndex row = 1; row <= InputFormatCount(); ++row)
        toolkit.setText(dialog, list, FormatAt(row).listText, ValueKind::entry(row));
    }
    // Direct children only: a combo box, for example, has inner widgets of its own, and those are
    // not controls of the template.
    for (QWidget* control :
         toolkit.widgetOf(dialog)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // The streamed part is evaluated only when the check fails. That matters because Shown
      // reports a failure of its own for a control that carries no text.
      EXPECT_TRUE(TextFits(*control))
          << "dialog " << source.id << " control " << control->property("kavitControlId").toInt()
          << " is cut: "
          << Shown(*toolkit.widgetOf(dialog), control->property("kavitControlId").toInt());
    }
    toolkit.releaseDialog(dialog);
  }
}

// ---- the same answers as the in-memory toolkit ----

std::string Answered(bool done) { return done ? "yes" : "no"; }

// Every operation on every control of a template, and on ids the dialog lacks, in a fixed
// order: one line per operation with what it answered and what a read gave.
std::vector<std::string> Transcript(DialogToolkit& toolkit, int templateId) {
  // Each operation works on the state left by those before it, so the lines of two toolkits can be
  // compared only because both go through exactly the same sequence.
  std::vector<std::string> lines;
  Dialog dialog;
  lines.push_back("init " + Answered(toolkit.initDialog(templateId, dialog)));
  // The result is used without a null check, so templateId must belong to an existing template;
  // the caller takes it from AllDialogTemplates.
  const DialogTemplate* source = FindDialogTemplate(templateId);
  // Two ids that name no particular control come first, so the transcript also holds the answers
  // to requests that have no control to act on.
  std::vector<int> ids{kNoControlId, 9999};
  for (const ControlTemplate& control : source->controls) ids.push_back(control.id);
  // Entries count from 1, so entry(0) lies before the first one. The integer pass below ends each
  // kind with the value 2, so a list that takes it as its count has entries 1 and 2 but no entry
  // 4.
  const std::vector<ValueKind> kinds{
      ValueKind::text(),       ValueKind::enabled(), ValueKind::selection(),
      ValueKind::entryCount(), ValueKind::entry(0),  ValueKind::entry(1),
      ValueKind::entry(2),     ValueKind::entry(4),  ValueKind::standard()};
  const auto readInteger = [&](int id, ValueKind kind) {
    // The starting value makes a refused read visible: if the toolkit leaves the variable alone
    // the line ends in -7, and if it writes something the line shows that instead.
    int value = -7;
    const bool done = toolkit.getInteger(dialog, id, value, kind);
    return Answered(done) + " " + std::to_string(value);
  };
  const auto readText = [&](int id, ValueKind kind) {
    // Filled with a mark so that the line shows exactly which bytes a read wrote: padding appears
    // as spaces, untouched bytes as #. The field is shorter than the 25-character text set below,
    // so cutting is compared as well.
    std::array<char, 12> field{};
    field.fill('#');
    const bool done = toolkit.getText(dialog, id, field, kind);
    return Answered(done) + " [" + std::string(field.data(), field.size()) + "]";
  };
  const auto readLogical = [&](int id, ValueKind kind) {
    bool value = false;
    const bool done = toolkit.getLogical(dialog, id, value, kind);
    return Answered(done) + " " + Answered(value);
  };
  for (const int id : ids) {
    const std::string control = std::to_string(id) + " ";
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      const ValueKind kind = kinds[k];
      const std::string prefix = control + std::to_string(k) + " ";
      lines.push_back(prefix + "get integer " + readInteger(id, kind));
      lines.push_back(prefix + "get text " + readText(id, kind));
      lines.push_back(prefix + "get logical " + readLogical(id, kind));
      for (const int value : {3, -1, 40000, 2}) {
        lines.push_back(prefix + "set integer " + std::to_string(value) + " " +
                        Answered(toolkit.setInteger(dialog, id, value, kind)) + ", " +
                        readInteger(id, kind));
      }
    }
    // Texts, logicals and handlers get a second pass after all the integer operations, so a list
    // already has its entries when texts are written to them.
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      const ValueKind kind = kinds[k];
      const std::string prefix = control + std::to_string(k) + " ";
      for (const std::string_view text : {"Ab c  ", "a text longer than twelve", "   ", ""}) {
        lines.push_back(prefix + "set text " + Answered(toolkit.setText(dialog, id, text, kind)) +
                        ", " + readText(id, kind));
      }
      // The loop above ends with an empty text; this leaves a non-empty one for the operations
      // that follow.
      lines.push_back(prefix + "set text " + Answered(toolkit.setText(dialog, id, "Xy", kind)));
      // True comes last so that a control whose enabled state was switched off is on again before
      // the next kind.
      for (const bool value : {false, true}) {
        lines.push_back(prefix + "set logical " +
                        Answered(toolkit.setLogical(dialog, id, value, kind)) + ", " +
                        readLogical(id, kind));
      }
      lines.push_back(prefix + "handler " +
                      Answered(toolkit.setHandler(
                          dialog, id, [](Dialog&, int, int) {}, kind)) +
                      " removed " + Answered(toolkit.setHandler(dialog, id, {}, kind)));
    }
    // A selection beyond a shrunk list is cleared; a list refilled from empty selects nothing.
    const auto step = [&](const std::string& what, bool done) {
      // The operation is evaluated as the argument of the call, before this body runs, so the
      // three reads show the state it left behind.
      lines.push_back(control + what + " " + Answered(done) + ", selection " +
                      readInteger(id, ValueKind::selection()) + ", entries " +
                      readInteger(id, ValueKind::entryCount()) + ", entry 1 " +
                      readText(id, ValueKind::entry(1)));
    };
    // The steps build on one another. Selecting 2 and shrinking to 1 leaves the selection past the
    // end; selecting 1 and growing to 5 shows whether a valid selection survives. The refill
    // matters most for Qt, since a QComboBox selects its first entry by itself when items are
    // added to an empty one. Controls that are not lists go through the same steps and record
    // their refusals.
    step("select 2", toolkit.setInteger(dialog, id, 2, ValueKind::selection()));
    step("shrink to 1", toolkit.setInteger(dialog, id, 1, ValueKind::entryCount()));
    step("select 1", toolkit.setInteger(dialog, id, 1, ValueKind::selection()));
    step("grow to 5", toolkit.setInteger(dialog, id, 5, ValueKind::entryCount()));
    step("empty", toolkit.setInteger(dialog, id, 0, ValueKind::entryCount()));
    step("refill", toolkit.setInteger(dialog, id, 3, ValueKind::entryCount()));
    step("select none", toolkit.setInteger(dialog, id, 0, ValueKind::selection()));
  }
  toolkit.releaseDialog(dialog);
  // The Dialog object still exists but has been released, so both toolkits must also agree on what
  // a read and a write answer then.
  lines.push_back("after release " + readText(ids.back(), ValueKind::text()) + " " +
                  Answered(toolkit.setLogical(dialog, ids.back(), true, ValueKind::enabled())));
  return lines;
}

TEST(QtToolkitAnswers, EveryOperationAnswersAsTheInMemoryToolkitDoes) {
  for (const DialogTemplate& source : AllDialogTemplates()) {
    SCOPED_TRACE(source.id);
    // New toolkits for each template, so nothing carries over from one transcript to the next.
    QtToolkit qt;
    MemoryToolkit memory;
    const std::vector<std::string> expected = Transcript(memory, source.id);
    const std::vector<std::string> got = Transcript(qt, source.id);
    // Must hold before the loop, which indexes both vectors by the length of one.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Stops at the first difference: later lines depend on the state reached so far, and would
      // mostly repeat the same disagreement.
      ASSERT_EQ(got[i], expected[i]) << "operation " << i;
    }
  }
}

TEST(QtToolkitAnswers, ADialogOfAnotherToolkitOrNoneIsRefused) {
  QtToolkit qt;
  MemoryToolkit memory;
  Dialog foreign;
  ASSERT_TRUE(memory.initDialog(wavelength_dialog::kTemplate, foreign));
  EXPECT_FALSE(qt.initDialog(wavelength_dialog::kTemplate,
                             foreign));  // another toolkit's dialog is that toolkit's to free
  EXPECT_FALSE(qt.setText(foreign, wavelength_dialog::kAlpha1, "1", ValueKind::text()));
  EXPECT_EQ(qt.runModal(foreign), 0);
  EXPECT_EQ(qt.widgetOf(foreign), nullptr);
  // Has to leave the dialog alone; the state pointer, checked next, would be null after a real
  // release.
  qt.releaseDialog(foreign);
  EXPECT_NE(foreign.state, nullptr);

  // Never successfully initialised, as both template ids are refused, so the run below has nothing
  // to show and gives 0.
  Dialog none;
  EXPECT_FALSE(qt.initDialog(100, none));
  EXPECT_FALSE(qt.initDialog(109, none));
  EXPECT_EQ(qt.runModal(none), 0);
}

// Bytes that are not UTF-8 are shown as Latin-1; a text the user leaves alone reads back as the
// very bytes set, one the user types reads back as UTF-8.
TEST(QtToolkitAnswers, TextsKeepTheirBytesUnlessTheUserChangesThem) {
  QtToolkit toolkit;
  Dialog dialog;
  ASSERT_TRUE(toolkit.initDialog(wavelength_dialog::kTemplate, dialog));
  // The byte E9 announces a longer UTF-8 sequence that never comes, so this text is not valid
  // UTF-8, while in Latin-1 it is é. Both strings show as the same word, though one has four bytes
  // and the other five.
  const std::string latin1 = "Caf\xe9";
  const std::string utf8 = "Caf\xc3\xa9";
  toolkit.setText(dialog, wavelength_dialog::kPrompt, latin1, ValueKind::text());
  toolkit.setText(dialog, wavelength_dialog::kAlpha1, utf8, ValueKind::text());
  toolkit.setText(dialog, wavelength_dialog::kAlpha2, latin1, ValueKind::text());
  const auto read = [&](int id) {
    // Eight bytes, with the rest padded by spaces: the Latin-1 text reads back with 4 spaces after
    // it and the UTF-8 text with 3.
    std::array<char, 8> field{};
    toolkit.getText(dialog, id, field, ValueKind::text());
    return std::string(field.data(), field.size());
  };
  Answer(wavelength_dialog::kTemplate, [&](QWidget& shown) {
    EXPECT_EQ(Shown(shown, wavelength_dialog::kPrompt), "Café");
    EXPECT_EQ(Shown(shown, wavelength_dialog::kAlpha1), "Café");
    EXPECT_EQ(Shown(shown, wavelength_dialog::kAlpha2), "Café");
    Type(shown, wavelength_dialog::kRatio, QStringLiteral("Å1"));
    Click(shown, kOkButton);
  });
  EXPECT_EQ(toolkit.runModal(dialog), kOkButton);
  EXPECT_EQ(read(wavelength_dialog::kPrompt), latin1 + "    ");
  EXPECT_EQ(read(wavelength_dialog::kAlpha1), utf8 + "   ");
  EXPECT_EQ(read(wavelength_dialog::kAlpha2), latin1 + "    ");
  // Å takes two bytes in UTF-8, so with the digit and 5 spaces the field is full. The literal is
  // split because a hex escape takes in every hex digit after it, and would otherwise swallow the
  // 1.
  EXPECT_EQ(read(wavelength_dialog::kRatio),
            "\xc3\x85"
            "1     ");
  toolkit.releaseDialog(dialog);
}

// ---- handlers and modal runs ----

struct QtToolkitRuns : ::testing::Test {
  // Declared before the dialog, so it is destroyed after it.
  QtToolkit toolkit;
  Dialog dialog;
  using Call = std::pair<int, int>;  // control id, reason
  std::vector<Call> calls;

  // The handler holds a pointer to the fixture and expects to be given the fixture's own Dialog
  // object, not a copy, so it suits only runs of that member.
  DialogHandler recorder() {
    return [this](Dialog& d, int id, int reason) {
      EXPECT_EQ(&d, &dialog);
      calls.emplace_back(id, reason);
    };
  }
};

TEST_F(QtToolkitRuns, HandlersRunOnWhatTheUserDoesNeverOnWhatIsSet) {
  ASSERT_TRUE(toolkit.initDialog(main_dialog::kTemplate, dialog));
  toolkit.setInteger(dialog, main_dialog::kInputList, 3, ValueKind::entryCount());
  for (const int id : {main_dialog::kInputSelect, main_dialog::kInputList, main_dialog::kConvert})
    toolkit.setHandler(dialog, id, recorder(), ValueKind::standard());
  Answer(main_dialog::kTemplate, [&](QWidget& shown) {
    Click(shown, main_dialog::kInputSelect);
    // Moves the selection to 3 without a handler call, so the first pick of entry 2 is a real
    // change and the second is not; both picks must be recorded.
    toolkit.setInteger(dialog, main_dialog::kInputList, 3, ValueKind::selection());
    Pick(shown, main_dialog::kInputList, 2);
    Pick(shown, main_dialog::kInputList,
         2);  // the entry already selected: picked again all the same
    toolkit.setInteger(dialog, main_dialog::kInputList, 1, ValueKind::selection());
    toolkit.setText(dialog, main_dialog::kInputLabel, "set", ValueKind::text());
    Click(shown, main_dialog::kConvert);  // Convert is disabled: nothing happens
    EXPECT_TRUE(shown.isVisible());
    toolkit.setInteger(dialog, main_dialog::kInputList, 3, ValueKind::selection());
    Click(shown,
          main_dialog::kReset);  // Reset has no handler here: it closes the dialog with its id
  });
  EXPECT_EQ(toolkit.runModal(dialog), main_dialog::kReset);
  // Exactly three calls: one press and two picks. The three selections set by the program and the
  // click on the disabled button must leave no trace.
  EXPECT_EQ(calls, (std::vector<Call>{{main_dialog::kInputSelect, kReasonPressed},
                                      {main_dialog::kInputList, kReasonSelectionChanged},
                                      {main_dialog::kInputList, kReasonSelectionChanged}}));
  int selection = 0;
  toolkit.getInteger(dialog, main_dialog::kInputList, selection, ValueKind::selection());
  EXPECT_EQ(selection, 3);  // the values stay readable after the run
  toolkit.releaseDialog(dialog);
}

TEST_F(QtToolkitRuns, CheckBoxesRunTheirHandlerWhenTickedOrCleared) {
  ASSERT_TRUE(toolkit.initDialog(ascii_output_dialog::kTemplate, dialog));
  toolkit.setHandler(dialog, ascii_output_dialog::kWriteTitle, recorder(), ValueKind::standard());
  toolkit.setLogical(dialog, ascii_output_dialog::kWriteTitle, true, ValueKind::standard());
  bool ticked = false;
  Answer(ascii_output_dialog::kTemplate, [&](QWidget& shown) {
    EXPECT_TRUE(test::Ticked(shown, ascii_output_dialog::kWriteTitle));
    Click(shown, ascii_output_dialog::kWriteTitle);
    toolkit.getLogical(dialog, ascii_output_dialog::kWriteTitle, ticked, ValueKind::standard());
    EXPECT_FALSE(ticked);
    // Two changes made by the program, ending unticked: neither may reach the recorder, and the
    // next click ticks the box again. Ticking and clearing both give the reason kReasonPressed.
    toolkit.setLogical(dialog, ascii_output_dialog::kWriteTitle, true, ValueKind::standard());
    toolkit.setLogical(dialog, ascii_output_dialog::kWriteTitle, false, ValueKind::standard());
    Click(shown, ascii_output_dialog::kWriteTitle);
    Click(shown, ascii_output_dialog::kWriteSigma);  // no handler: only ticked
    Click(shown, kOkButton);
  });
  EXPECT_EQ(toolkit.runModal(dialog), kOkButton);
  EXPECT_EQ(calls, (std::vector<Call>{{ascii_output_dialog::kWriteTitle, kReasonPressed},
                                      {ascii_output_dialog::kWriteTitle, kReasonPressed}}));
  // The variable was last set to false inside the run, so true can only come from this read.
  toolkit.getLogical(dialog, ascii_output_dialog::kWriteSigma, ticked, ValueKind::standard());
  EXPECT_TRUE(ticked);
  toolkit.releaseDialog(dialog);
}

TEST_F(QtToolkitRuns, EachWayOfClosingGivesItsResult) {
  // One way to end a run: the action played on the shown dialog, and what runModal must then
  // return.
  struct Case {
    std::string how;
    std::function<void(QWidget&)> close;
    int result;
  };
  const std::vector<Case> cases{
      {"OK", [](QWidget& shown) { Click(shown, kOkButton); }, kOkButton},
      {"Enter in a box",
       [](QWidget& shown) {
         QWidget* box = ControlWidget(&shown, wavelength_dialog::kAlpha1);
         box->setFocus();
         QTest::keyClick(box, Qt::Key_Return);
       },
       1},
      {"close box", [](QWidget& shown) { shown.close(); }, kCloseBoxResult},
      {"Escape", [](QWidget& shown) { QTest::keyClick(&shown, Qt::Key_Escape); }, kCloseBoxResult},
      {"program", [this](QWidget&) { toolkit.closeDialog(dialog, 42); }, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The same Dialog is initialised again on each pass with no release between, so initDialog has
    // to accept a dialog that this toolkit already set up.
    ASSERT_TRUE(toolkit.initDialog(wavelength_dialog::kTemplate, dialog));
    Answer(wavelength_dialog::kTemplate, c.close);
    EXPECT_EQ(toolkit.runModal(dialog), c.result);
    toolkit.closeDialog(dialog, 7);  // not running: nothing happens
    // The widget outlives the run and is only hidden; it can still be asked for until the dialog
    // is released.
    EXPECT_FALSE(toolkit.widgetOf(dialog)->isVisible());
  }
  toolkit.releaseDialog(dialog);
}

TEST_F(QtToolkitRuns, EnterInTheMultiLineTitleBoxPressesOk) {
  ASSERT_TRUE(toolkit.initDialog(ascii_output_dialog::kTemplate, dialog));
  Answer(ascii_output_dialog::kTemplate, [](QWidget& shown) {
    Type(shown, ascii_output_dialog::kTitle, QStringLiteral("New title"));
    // A multi-line box would normally take Enter as a new line. A line end let through would be
    // the tenth character of the field read below, after the nine of the title.
    QTest::keyClick(ControlWidget(&shown, ascii_output_dialog::kTitle), Qt::Key_Return);
  });
  EXPECT_EQ(toolkit.runModal(dialog), kOkButton);
  std::array<char, 12> title{};
  toolkit.getText(dialog, ascii_output_dialog::kTitle, title, ValueKind::text());
  EXPECT_EQ(std::string(title.data(), title.size()), "New title   ");  // no line end typed
  toolkit.releaseDialog(dialog);
}

TEST_F(QtToolkitRuns, HandlersRunFurtherDialogsModallyOverTheirOwn) {
  ASSERT_TRUE(toolkit.initDialog(main_dialog::kTemplate, dialog));
  // Both results start at -1, a value neither call is expected to return, so the checks at the end
  // also prove that the handler ran.
  int innerResult = -1;
  int rerun = -1;
  toolkit.setHandler(
      dialog, main_dialog::kInputSelect,
      [&](Dialog& outer, int, int) {
        rerun = toolkit.runModal(outer);  // already running: refused
        Dialog inner;
        ASSERT_TRUE(toolkit.initDialog(failure_dialog::kTemplate, inner));
        EXPECT_EQ(toolkit.widgetOf(inner)->parentWidget(), toolkit.widgetOf(outer));
        // Queued only here, right before the inner run, so that it meets the failure dialog and
        // not the outer one.
        Answer(failure_dialog::kTemplate, [](QWidget& shown) {
          EXPECT_EQ(QApplication::activeModalWidget(), &shown);
          Click(shown, kOkButton);
        });
        innerResult = toolkit.runModal(inner);
        toolkit.releaseDialog(inner);
      },
      ValueKind::standard());
  Answer(main_dialog::kTemplate, [&](QWidget& shown) {
    // The click returns only after the handler has, and so after the inner dialog has been run and
    // released.
    Click(shown, main_dialog::kInputSelect);
    EXPECT_EQ(QApplication::activeModalWidget(), &shown);  // back in the outer run
    Click(shown, main_dialog::kExit);
  });
  EXPECT_EQ(toolkit.runModal(dialog), main_dialog::kExit);
  EXPECT_EQ(rerun, 0);
  EXPECT_EQ(innerResult, kOkButton);
  toolkit.releaseDialog(dialog);
}

TEST_F(QtToolkitRuns, ADialogReleasedDuringItsRunClosesThenAndIsFreedAfter) {
  // closeFirst chooses whether the handler sets a result before it releases the dialog. With
  // closeDialog the run must still return that 5; with the release alone it ends as if by the
  // close box.
  struct Case {
    bool closeFirst;
    int result;
  };
  for (const Case c : {Case{false, kCloseBoxResult}, Case{true, 5}}) {
    ASSERT_TRUE(toolkit.initDialog(main_dialog::kTemplate, dialog));
    toolkit.setHandler(
        dialog, main_dialog::kReset,
        [&](Dialog& running, int, int) {
          if (c.closeFirst) toolkit.closeDialog(running, 5);
          toolkit.releaseDialog(running);
          // The handle is cleared at once and further operations are refused, yet the widget must
          // live on until runModal returns: the handler is still running inside it, and the answer
          // clicks it once more.
          EXPECT_EQ(running.state, nullptr);
          EXPECT_FALSE(
              toolkit.setText(running, main_dialog::kInputLabel, "gone", ValueKind::text()));
        },
        ValueKind::standard());
    Answer(main_dialog::kTemplate, [](QWidget& shown) {
      Click(shown, main_dialog::kReset);
      Click(shown, main_dialog::kReset);  // the dialog is closing: a second press does nothing
    });
    // No release follows, because the handler already did it; the cleared dialog is initialised
    // afresh on the next pass.
    EXPECT_EQ(toolkit.runModal(dialog), c.result);
    EXPECT_EQ(dialog.state, nullptr);
  }
}

}  // namespace
}  // namespace kavit
