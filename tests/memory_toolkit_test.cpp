/*
 * Exercises the in-memory dialog toolkit through its public calls, together with the template
 * tables that dialogs are built from. A test builds a Dialog from a template id, sets texts,
 * flags, counts and handlers by control id and ValueKind, and queues a script for that template.
 * It then calls runModal, which hands the script a MemoryUser to act on the dialog and returns the
 * closing result. Scripts have to be registered before runModal because it plays them before it
 * returns, and a list needs its entry count before its entries. Dialogs, scripts and the log of
 * shown dialogs belong to one toolkit, so the tests create their own.
 */
#include "ui/memory_toolkit.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/control_ids.h"
#include "ui/dialog_template.h"

namespace kavit {
namespace {

// The text of a control as a 40-character field would receive it, or "<refused>".
std::string Field(MemoryToolkit& toolkit, Dialog& dialog, int controlId,
                  ValueKind kind = ValueKind::text()) {
  std::array<char, 40> field{};
  // No text in these tests contains '#', so a position that getText left unwritten shows up and
  // fails the comparison with a blank-padded expectation.
  field.fill('#');
  if (!toolkit.getText(dialog, controlId, field, kind)) return "<refused>";
  // The size is passed because the field is padded with blanks and has no terminating null; all 40
  // characters are returned.
  return std::string(field.data(), field.size());
}

// Brings an expected text to the length Field returns: "Exit" gains 36 blanks. A text over 40
// characters would be cut to 40, just as the field cuts it.
std::string Padded(std::string text) {
  text.resize(40, ' ');
  return text;
}

// Everything a dialog holds, as one text, to tell whether an operation changed anything.
std::string Snapshot(MemoryToolkit& toolkit, Dialog& dialog) {
  std::string all;
  // The controls are walked through the template, so two snapshots of one dialog list the same ids
  // in the same order and can differ only in the values read.
  const DialogTemplate* source = FindDialogTemplate(dialog.templateId);
  if (source == nullptr) return "<no template>";
  for (const ControlTemplate& control : source->controls) {
    // Icons share this id, so it cannot address one control.
    if (control.id == kNoControlId) continue;
    all += std::to_string(control.id) + ":" + Field(toolkit, dialog, control.id);
    bool flag = false;
    // The whole && expression is the condition of ?:, so "-" stands for a false flag as well as
    // for a control that refuses this kind of value.
    all += toolkit.getLogical(dialog, control.id, flag, ValueKind::enabled()) && flag ? "E" : "-";
    all += toolkit.getLogical(dialog, control.id, flag, ValueKind::standard()) && flag ? "T" : "-";
    int count = -1;
    int selection = -1;
    // Only a control that answers both reads gets the bracketed part, so a refusal is how
    // non-lists are skipped here.
    if (toolkit.getInteger(dialog, control.id, count, ValueKind::entryCount()) &&
        toolkit.getInteger(dialog, control.id, selection, ValueKind::selection())) {
      all += "[" + std::to_string(selection) + "/" + std::to_string(count);
      // Entries count from 1. Three entries a, b, c with the second selected give "[2/3|a|b|c]",
      // with each entry padded to 40 characters.
      for (int n = 1; n <= count; ++n)
        all += "|" + Field(toolkit, dialog, control.id, ValueKind::entry(n));
      all += "]";
    }
    all += "\n";
  }
  return all;
}

// Fills a list as the main dialog does: count first, then the entries.
void FillList(MemoryToolkit& toolkit, Dialog& dialog, int listId,
              const std::vector<std::string>& entries) {
  // An entry number above the count is refused, so the count has to be set before the loop. A
  // failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_TRUE(toolkit.setInteger(dialog, listId, static_cast<int>(entries.size()),
                                 ValueKind::entryCount()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The vector index starts at 0 and the entry number at 1, so entries[0] becomes entry 1.
    ASSERT_TRUE(
        toolkit.setText(dialog, listId, entries[i], ValueKind::entry(static_cast<int>(i) + 1)));
  }
}

// ---- the template data ----

TEST(DialogTemplates, ListsTheNineTemplatesInIdOrderAndFindsTheirControls) {
  std::vector<int> ids;
  for (const DialogTemplate& dialog : AllDialogTemplates()) {
    ids.push_back(dialog.id);
    // Comparing addresses shows that the lookup returns the table's own element and not a copy or
    // another template with equal contents.
    EXPECT_EQ(FindDialogTemplate(dialog.id), &dialog);
    // Created anew for each dialog, since an id has to be unique only within its own dialog;
    // kOkButton, for one, is used in several.
    std::set<int> controlIds;
    for (const ControlTemplate& control : dialog.controls) {
      if (control.id != kNoControlId) {
        // insert().second is false when the id was already in the set, which is how a repeat is
        // found.
        EXPECT_TRUE(controlIds.insert(control.id).second)
            << dialog.id << " repeats control " << control.id;
        EXPECT_EQ(FindControlTemplate(dialog, control.id), &control);
      }
      // Comparing the two conditions checks both directions: an icon must have an icon id, and a
      // control of another kind must have 0 there.
      EXPECT_EQ(control.kind == ControlKind::icon, control.iconId != 0)
          << dialog.id << "/" << control.id;
    }
  }
  // Comparing whole vectors fixes the order as well as the contents, so adding, removing or moving
  // a template means changing this list too.
  EXPECT_EQ(ids, (std::vector<int>{main_dialog::kTemplate, parameters_dialog::kTemplate,
                                   failure_dialog::kTemplate, success_dialog::kTemplate,
                                   wavelength_dialog::kTemplate, xy_input_dialog::kTemplate,
                                   slit_dialog::kTemplate, ascii_output_dialog::kTemplate,
                                   scan_dialog::kTemplate, columns_dialog::kTemplate}));
  const DialogTemplate& main = *FindDialogTemplate(main_dialog::kTemplate);
  EXPECT_EQ(FindControlTemplate(main, kNoControlId), nullptr);  // the icons
  EXPECT_EQ(FindControlTemplate(main, kOkButton), nullptr);
  // An id without a template gives a null pointer, which callers such as Snapshot test before they
  // use the result.
  EXPECT_EQ(FindDialogTemplate(100), nullptr);
  EXPECT_EQ(FindDialogTemplate(109), nullptr);
}

// ---- building and reading values ----

TEST(MemoryToolkit, BuildsTheInitialValuesFromTheTemplate) {
  struct Case {
    int templateId;
    int controlId;
    std::string text;  // as getText gives it, trailing blanks dropped
    bool enabled;
  };
  // Convert is the one row that starts disabled, so the enabled flag is shown to come from the
  // template and not from a common default. The title boxes start with empty text.
  const std::vector<Case> cases = {
      {main_dialog::kTemplate, main_dialog::kInputLabel, "No file selected", true},
      {main_dialog::kTemplate, main_dialog::kInputGroup, "Input File", true},
      {main_dialog::kTemplate, main_dialog::kConvert, "Convert", false},
      {main_dialog::kTemplate, main_dialog::kExit, "Exit", true},
      {xy_input_dialog::kTemplate, xy_input_dialog::kTitle, "", true},
      {xy_input_dialog::kTemplate, xy_input_dialog::kReadSigma, "Check1", true},
      {ascii_output_dialog::kTemplate, ascii_output_dialog::kTitle, "", true},
      {parameters_dialog::kTemplate, kOkButton, "OK", true},
  };
  MemoryToolkit toolkit;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.templateId << "/" << c.controlId);
    Dialog dialog;
    ASSERT_TRUE(toolkit.initDialog(c.templateId, dialog));
    EXPECT_EQ(dialog.templateId, c.templateId);
    EXPECT_EQ(Field(toolkit, dialog, c.controlId), Padded(c.text));
    // Starts as the opposite of the expected value, so a getLogical that reports success without
    // writing the flag would fail the check below.
    bool enabled = !c.enabled;
    ASSERT_TRUE(toolkit.getLogical(dialog, c.controlId, enabled, ValueKind::enabled()));
    EXPECT_EQ(enabled, c.enabled);
  }

  Dialog main;
  ASSERT_TRUE(toolkit.initDialog(main_dialog::kTemplate, main));
  // Neither a count nor a selection can be -1, so the 0 expected next has to come from getInteger.
  int value = -1;
  ASSERT_TRUE(toolkit.getInteger(main, main_dialog::kInputList, value, ValueKind::entryCount()));
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(toolkit.getInteger(main, main_dialog::kInputList, value, ValueKind::selection()));
  EXPECT_EQ(value, 0);

  Dialog xyInput;
  ASSERT_TRUE(toolkit.initDialog(xy_input_dialog::kTemplate, xyInput));
  // Starts true because false is expected; an untouched variable would fail the check.
  bool ticked = true;
  ASSERT_TRUE(
      toolkit.getLogical(xyInput, xy_input_dialog::kReadSigma, ticked, ValueKind::standard()));
  EXPECT_FALSE(ticked);

  // A refused initDialog leaves state null, which is also what a released dialog holds.
  for (int missing : {0, 100, 109}) {
    Dialog dialog;
    EXPECT_FALSE(toolkit.initDialog(missing, dialog)) << missing;
    EXPECT_EQ(dialog.state, nullptr);
  }
}

TEST(MemoryToolkit, DropsTrailingBlanksAndPadsOrCutsToTheField) {
  struct Case {
    std::string stored;
    std::size_t fieldLength;
    std::string field;
  };
  // Storing drops trailing blanks and reading fits the rest to the field. "1.5405   " is kept as 6
  // characters and gets 2 blanks in a field of 8, while "scan.uxd" in a field of 4 loses its last
  // 4 characters without a refusal. A field of length 0 is accepted too.
  const std::vector<Case> cases = {
      {"1.5405   ", 8, "1.5405  "}, {"  10.000", 10, "  10.000  "},  // leading blanks stay
      {"scan.uxd", 4, "scan"},      {"", 3, "   "},
      {"     ", 2, "  "},           {"x", 0, ""},
  };
  MemoryToolkit toolkit;
  Dialog dialog;
  ASSERT_TRUE(toolkit.initDialog(xy_input_dialog::kTemplate, dialog));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(toolkit.setText(dialog, xy_input_dialog::kTitle, c.stored, ValueKind::text()));
    std::string field(c.fieldLength, '#');
    // Read with standard() although it was stored with text(): for this edit box both kinds reach
    // the same value.
    ASSERT_TRUE(toolkit.getText(dialog, xy_input_dialog::kTitle, std::span<char>(field),
                                ValueKind::standard()));
    EXPECT_EQ(field, c.field);
  }

  // The stored text itself has lost its trailing blanks, as the user sees it.
  ASSERT_TRUE(toolkit.setText(dialog, xy_input_dialog::kTitle, "Quartz   ", ValueKind::text()));
  // getText pads its result and so cannot show whether the blanks were stored. The script reads
  // the unpadded text instead and fills this variable during runModal, so it is checked only after
  // that call.
  std::string seen;
  toolkit.queuePlay(xy_input_dialog::kTemplate,
                    [&seen](MemoryUser& user) { seen = user.text(xy_input_dialog::kTitle); });
  toolkit.runModal(dialog);
  EXPECT_EQ(seen, "Quartz");
}

TEST(MemoryToolkit, ListKeepsSelectionZeroUntilOneIsSetOrPicked) {
  constexpr int kList = main_dialog::kInputList;
  MemoryToolkit toolkit;
  Dialog dialog;
  ASSERT_TRUE(toolkit.initDialog(main_dialog::kTemplate, dialog));
  // The last entry ends in two blanks to show that entries are trimmed in the same way as plain
  // text.
  FillList(toolkit, dialog, kList, {"", "Ascii x-y", "GSAS cw data", "Stoe raw  "});
  int selection = -1;
  ASSERT_TRUE(toolkit.getInteger(dialog, kList, selection, ValueKind::selection()));
  EXPECT_EQ(selection, 0);
  EXPECT_EQ(Field(toolkit, dialog, kList, ValueKind::entry(4)), Padded("Stoe raw"));

  // With four entries, 4 is the highest selection the list accepts.
  ASSERT_TRUE(toolkit.setInteger(dialog, kList, 4, ValueKind::selection()));
  ASSERT_TRUE(toolkit.getInteger(dialog, kList, selection, ValueKind::selection()));
  EXPECT_EQ(selection, 4);

  // Shrinking below the selection clears it; the remaining entries stay, new ones are empty.
  ASSERT_TRUE(toolkit.setInteger(dialog, kList, 3, ValueKind::entryCount()));
  ASSERT_TRUE(toolkit.getInteger(dialog, kList, selection, ValueKind::selection()));
  EXPECT_EQ(selection, 0);
  // The last remaining entry is selected so that the growth to 5 can show that enlarging a list
  // keeps its selection.
  ASSERT_TRUE(toolkit.setInteger(dialog, kList, 3, ValueKind::selection()));
  ASSERT_TRUE(toolkit.setInteger(dialog, kList, 5, ValueKind::entryCount()));
  ASSERT_TRUE(toolkit.getInteger(dialog, kList, selection, ValueKind::selection()));
  EXPECT_EQ(selection, 3);
  EXPECT_EQ(Field(toolkit, dialog, kList, ValueKind::entry(3)), Padded("GSAS cw data"));
  EXPECT_EQ(Field(toolkit, dialog, kList, ValueKind::entry(5)), Padded(""));
  // Selection 0 means that nothing is selected, and the program may set it while the list has
  // entries. It also gives the script below its starting point.
  EXPECT_TRUE(toolkit.setInteger(dialog, kList, 0, ValueKind::selection()));

  // The user's pick is what moves it in a run.
  toolkit.queuePlay(main_dialog::kTemplate, [](MemoryUser& user) {
    EXPECT_EQ(user.selection(kList), 0);
    EXPECT_EQ(user.entries(kList),
              (std::vector<std::string>{"", "Ascii x-y", "GSAS cw data", "", ""}));
    EXPECT_TRUE(user.pick(kList, 2));
    // Unlike the program, the user cannot pick 0. With five entries 6 is one too many, and neither
    // refused pick moves the selection away from 2.
    EXPECT_FALSE(user.pick(kList, 0));
    EXPECT_FALSE(user.pick(kList, 6));
    EXPECT_EQ(user.selection(kList), 2);
  });
  // The pick is stored in the dialog itself, so the program can still read it after the run has
  // ended.
  toolkit.runModal(dialog);
  ASSERT_TRUE(toolkit.getInteger(dialog, kList, selection, ValueKind::selection()));
  EXPECT_EQ(selection, 2);
}

TEST(MemoryToolkit, RefusesWhatDoesNotFitTheControlAndChangesNothing) {
  using Operation = std::function<bool(MemoryToolkit&, Dialog&)>;
  // One row is one call that has to be refused. The read rows start their variable at a known
  // value and also return true if it changed, so a refusal that still writes to the caller's
  // variable fails.
  struct Case {
    std::string what;
    int templateId;
    Operation operation;  // true when the toolkit accepted it or touched the value out
  };
  const DialogHandler handler = [](Dialog&, int, int) {};
  const std::vector<Case> cases = {
      {"text of a control the dialog lacks", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) { return t.setText(d, 9999, "x", ValueKind::text()); }},
      {"the id icons carry", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         // Many controls can share the icons' id, so it is refused as an address even for a kind
         // that other controls accept.
         return t.setLogical(d, kNoControlId, false, ValueKind::enabled());
       }},
      {"a control of another dialog", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         // The id is valid in the xy input dialog, but ids are looked up only in the dialog that
         // is passed.
         return t.setText(d, xy_input_dialog::kTitle, "x", ValueKind::text());
       }},
      {"selection of a push button", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setInteger(d, main_dialog::kInputSelect, 1, ValueKind::selection());
       }},
      {"selection above the entry count", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         // The loop below gives the list three entries, so 4 is the first selection out of range.
         // The rows for entry 4 rely on the same count.
         return t.setInteger(d, main_dialog::kInputList, 4, ValueKind::selection());
       }},
      {"negative selection", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setInteger(d, main_dialog::kInputList, -1, ValueKind::selection());
       }},
      {"negative entry count", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setInteger(d, main_dialog::kInputList, -1, ValueKind::entryCount());
       }},
      {"entry count past the limit", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         // Written relative to the constant so that the row stays just past the limit if the limit
         // is changed.
         return t.setInteger(d, main_dialog::kInputList, MemoryToolkit::kMaxListEntries + 1,
                             ValueKind::entryCount());
       }},
      {"entry 0", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setText(d, main_dialog::kInputList, "x", ValueKind::entry(0));
       }},
      {"entry past the count", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setText(d, main_dialog::kInputList, "x", ValueKind::entry(4));
       }},
      {"plain text of a list", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         // A list holds its texts as numbered entries and has no plain text of its own.
         return t.setText(d, main_dialog::kInputList, "x", ValueKind::text());
       }},
      {"an entry of a label", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setText(d, main_dialog::kInputLabel, "x", ValueKind::entry(1));
       }},
      {"ticked state of a push button", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         // Convert does accept enabled(); it is the ticked state that a push button lacks.
         return t.setLogical(d, main_dialog::kConvert, true, ValueKind::standard());
       }},
      {"enabled state as an integer", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         // The enabled state is a logical value, so setInteger refuses it even for a control that
         // has one.
         return t.setInteger(d, main_dialog::kConvert, 1, ValueKind::enabled());
       }},
      {"entry count of an edit box", xy_input_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setInteger(d, xy_input_dialog::kTitle, 2, ValueKind::entryCount());
       }},
      {"handler on a label", main_dialog::kTemplate,
       [handler](MemoryToolkit& t, Dialog& d) {
         return t.setHandler(d, main_dialog::kInputLabel, handler, ValueKind::standard());
       }},
      {"handler on an edit box", xy_input_dialog::kTemplate,
       [handler](MemoryToolkit& t, Dialog& d) {
         return t.setHandler(d, xy_input_dialog::kTitle, handler, ValueKind::standard());
       }},
      {"handler given another kind", main_dialog::kTemplate,
       [handler](MemoryToolkit& t, Dialog& d) {
         // This button takes a handler under standard(), so it is the kind that is refused here
         // and not the control.
         return t.setHandler(d, main_dialog::kInputSelect, handler, ValueKind::selection());
       }},
      {"reading entry past the count", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         std::array<char, 4> field{'#', '#', '#', '#'};
         return t.getText(d, main_dialog::kInputList, field, ValueKind::entry(4)) ||
                field[0] != '#';
       }},
      {"reading the selection of a button", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         int value = 77;
         return t.getInteger(d, main_dialog::kInputSelect, value, ValueKind::selection()) ||
                value != 77;
       }},
      {"reading a label as ticked", xy_input_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         // Starts true because a refused read that cleared the flag would otherwise go unnoticed.
         bool value = true;
         return t.getLogical(d, xy_input_dialog::kReadSigmaLabel, value, ValueKind::standard()) ||
                !value;
       }},
  };
  MemoryToolkit toolkit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dialog dialog;
    ASSERT_TRUE(toolkit.initDialog(c.templateId, dialog));
    // Three entries with the second selected put the out-of-range rows exactly one step too far,
    // and a row that altered the count, an entry or the selection would show in the snapshot.
    if (c.templateId == main_dialog::kTemplate) {
      FillList(toolkit, dialog, main_dialog::kInputList, {"a", "b", "c"});
      ASSERT_TRUE(toolkit.setInteger(dialog, main_dialog::kInputList, 2, ValueKind::selection()));
    }
    // Taken after the list is filled, so that only the operation under test lies between the two
    // snapshots.
    const std::string before = Snapshot(toolkit, dialog);
    EXPECT_FALSE(c.operation(toolkit, dialog));
    EXPECT_EQ(Snapshot(toolkit, dialog), before);
  }
}

TEST(MemoryToolkit, RefusesDialogsItDidNotBuildOrHasReleased) {
  MemoryToolkit toolkit;
  MemoryToolkit other;
  // Three ways for a dialog to be unusable in this toolkit: never built, built and released, and
  // built by another toolkit. The last one has live state, so a check for null state alone would
  // not refuse it.
  Dialog never;
  Dialog released;
  ASSERT_TRUE(toolkit.initDialog(failure_dialog::kTemplate, released));
  toolkit.releaseDialog(released);
  EXPECT_EQ(released.state, nullptr);
  Dialog foreign;
  ASSERT_TRUE(other.initDialog(failure_dialog::kTemplate, foreign));

  for (Dialog* dialog : {&never, &released, &foreign}) {
    // These starting values are compared again after the calls, to show that refused reads leave
    // the caller's variables alone.
    std::array<char, 4> field{'#', '#', '#', '#'};
    int integer = 77;
    bool logical = true;
    // On a live failure dialog this text would be accepted, so the refusal comes from the dialog
    // and not from the control or the kind.
    EXPECT_FALSE(toolkit.setText(*dialog, failure_dialog::kMessage, "x", ValueKind::text()));
    EXPECT_FALSE(toolkit.getText(*dialog, failure_dialog::kMessage, field, ValueKind::text()));
    EXPECT_FALSE(toolkit.setLogical(*dialog, kOkButton, false, ValueKind::enabled()));
    EXPECT_FALSE(toolkit.getLogical(*dialog, kOkButton, logical, ValueKind::enabled()));
    EXPECT_FALSE(toolkit.setInteger(*dialog, kOkButton, 0, ValueKind::selection()));
    EXPECT_FALSE(toolkit.getInteger(*dialog, kOkButton, integer, ValueKind::selection()));
    EXPECT_FALSE(toolkit.setHandler(
        *dialog, kOkButton, [](Dialog&, int, int) {}, ValueKind::standard()));
    // A refused run returns 0 without playing a script, and the check after the loop shows that it
    // is not logged either.
    EXPECT_EQ(toolkit.runModal(*dialog), 0);
    EXPECT_EQ(field[0], '#');
    EXPECT_EQ(integer, 77);
    EXPECT_TRUE(logical);
  }
  EXPECT_TRUE(toolkit.shown().empty());

  // Another toolkit's dialog is neither rebuilt nor freed here.
  EXPECT_FALSE(toolkit.initDialog(success_dialog::kTemplate, foreign));
  toolkit.releaseDialog(foreign);
  // The owner can still write to the dialog, so the two calls above left its state in place. The
  // template id shows that the refused initDialog did not overwrite the dialog either.
  EXPECT_TRUE(other.setText(foreign, failure_dialog::kMessage, "still there", ValueKind::text()));
  EXPECT_EQ(foreign.templateId, failure_dialog::kTemplate);
}

// ---- the scripted user ----

TEST(MemoryToolkit, RunsHandlersForTheUsersActionsOnly) {
  using Call = std::pair<int, int>;  // control id, reason
  std::vector<Call> calls;
  // The handler keeps a reference to calls, so the vector has to exist as long as a dialog can
  // still run it.
  const DialogHandler record = [&calls](Dialog&, int controlId, int reason) {
    calls.emplace_back(controlId, reason);
  };

  MemoryToolkit toolkit;
  Dialog main;
  ASSERT_TRUE(toolkit.initDialog(main_dialog::kTemplate, main));
  FillList(toolkit, main, main_dialog::kInputList, {"", "Ascii x-y", "GSAS cw data"});
  ASSERT_TRUE(toolkit.setHandler(main, main_dialog::kInputList, record, ValueKind::standard()));
  ASSERT_TRUE(toolkit.setHandler(main, main_dialog::kInputSelect, record, ValueKind::standard()));
  Dialog slit;
  ASSERT_TRUE(toolkit.initDialog(slit_dialog::kTemplate, slit));
  ASSERT_TRUE(toolkit.setHandler(slit, slit_dialog::kRenormalise, record, ValueKind::standard()));

  // What the program sets itself is not an action of the user.
  ASSERT_TRUE(toolkit.setInteger(main, main_dialog::kInputList, 2, ValueKind::selection()));
  // Cutting the list to 2 entries keeps selection 2, because it is not below the selection. The
  // script's first pick of entry 2 therefore picks what is already selected and is reported all
  // the same.
  ASSERT_TRUE(toolkit.setInteger(main, main_dialog::kInputList, 2, ValueKind::entryCount()));
  // Setting the box and clearing it again leaves it unticked, so the first tick in the script is a
  // real change.
  ASSERT_TRUE(toolkit.setLogical(slit, slit_dialog::kRenormalise, true, ValueKind::standard()));
  ASSERT_TRUE(toolkit.setLogical(slit, slit_dialog::kRenormalise, false, ValueKind::standard()));
  EXPECT_TRUE(calls.empty());

  toolkit.queuePlay(main_dialog::kTemplate, [](MemoryUser& user) {
    EXPECT_TRUE(user.pick(main_dialog::kInputList, 2));
    EXPECT_TRUE(user.pick(main_dialog::kInputList, 2));  // picked again: the list still reports it
    EXPECT_TRUE(user.press(main_dialog::kInputSelect));
    EXPECT_TRUE(user.isOpen());  // a button with a handler does not close the dialog
    EXPECT_FALSE(user.pick(main_dialog::kOutputList, 1));    // the output list has no entries
    EXPECT_FALSE(user.type(main_dialog::kInputLabel, "x"));  // a label is not typed into
  });
  // The Select button has a handler and nothing closes the dialog, so the run ends with the script
  // and gives the close box result.
  EXPECT_EQ(toolkit.runModal(main), kCloseBoxResult);
  toolkit.queuePlay(slit_dialog::kTemplate, [](MemoryUser& user) {
    EXPECT_TRUE(user.tick(slit_dialog::kRenormalise, true));
    EXPECT_TRUE(user.tick(slit_dialog::kRenormalise, true));  // no change, no handler
    EXPECT_TRUE(user.tick(slit_dialog::kRenormalise, false));
    // tick is for check boxes and press is for push buttons; each refuses the other kind of
    // control.
    EXPECT_FALSE(user.tick(kOkButton, true));
    EXPECT_FALSE(user.press(slit_dialog::kRenormalise));
  });
  toolkit.runModal(slit);

  // The main dialog adds two picks and one press. The check box adds two calls from three ticks,
  // since the second tick changes nothing, and a tick is reported with the same reason as a press.
  EXPECT_EQ(calls, (std::vector<Call>{{main_dialog::kInputList, kReasonSelectionChanged},
                                      {main_dialog::kInputList, kReasonSelectionChanged},
                                      {main_dialog::kInputSelect, kReasonPressed},
                                      {slit_dialog::kRenormalise, kReasonPressed},
                                      {slit_dialog::kRenormalise, kReasonPressed}}));
}

TEST(MemoryToolkit, ClosesAsTheButtonsAndTheScriptSay) {
  struct Case {
    std::string what;
    int templateId;
    // Runs after initDialog and before runModal, which is the time when a program sets handlers
    // and enabled states.
    std::function<void(MemoryToolkit&, Dialog&)> prepare;
    MemoryPlay play;
    int result;
  };
  const auto none = [](MemoryToolkit&, Dialog&) {};
  const std::vector<Case> cases = {
      {"OK without a handler", failure_dialog::kTemplate, none,
       [](MemoryUser& u) { EXPECT_TRUE(u.press(kOkButton)); }, kOkButton},
      {"Exit of the main dialog", main_dialog::kTemplate, none,
       [](MemoryUser& u) { EXPECT_TRUE(u.press(main_dialog::kExit)); }, main_dialog::kExit},
      {"the close box", wavelength_dialog::kTemplate, none,
       [](MemoryUser& u) { EXPECT_TRUE(u.closeBox()); }, kCloseBoxResult},
      {"a script that ends with the dialog open", wavelength_dialog::kTemplate, none,
       [](MemoryUser& u) { u.type(wavelength_dialog::kAlpha1, "1"); }, kCloseBoxResult},
      {"no script at all", success_dialog::kTemplate, none, MemoryPlay(), kCloseBoxResult},
      {"a handler that closes its dialog", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         // The result passed to closeDialog is what runModal returns. The lambda holds the toolkit
         // by reference, which works because the toolkit outlives the run.
         ASSERT_TRUE(t.setHandler(
             d, main_dialog::kReset, [&t](Dialog& self, int, int) { t.closeDialog(self, 7); },
             ValueKind::standard()));
       },
       [](MemoryUser& u) {
         // The press itself is accepted and returns true; the dialog is already closed when it
         // returns, because the handler ran inside the call.
         EXPECT_TRUE(u.press(main_dialog::kReset));
         EXPECT_FALSE(u.isOpen());
       },
       7},
      {"a disabled button", main_dialog::kTemplate, none,
       [](MemoryUser& u) {
         // Convert starts disabled in its template. The refused press leaves the dialog open, so
         // Exit still decides the result.
         EXPECT_FALSE(u.enabled(main_dialog::kConvert));
         EXPECT_FALSE(u.press(main_dialog::kConvert));
         EXPECT_TRUE(u.isOpen());
         EXPECT_TRUE(u.press(main_dialog::kExit));
       },
       main_dialog::kExit},
      {"a button enabled by the program", main_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         ASSERT_TRUE(t.setLogical(d, main_dialog::kConvert, true, ValueKind::enabled()));
       },
       [](MemoryUser& u) { EXPECT_TRUE(u.press(main_dialog::kConvert)); }, main_dialog::kConvert},
      {"a button disabled by the program", failure_dialog::kTemplate,
       [](MemoryToolkit& t, Dialog& d) {
         ASSERT_TRUE(t.setLogical(d, kOkButton, false, ValueKind::enabled()));
       },
       [](MemoryUser& u) { EXPECT_FALSE(u.press(kOkButton)); }, kCloseBoxResult},
      {"nothing works once closed", xy_input_dialog::kTemplate, none,
       [](MemoryUser& u) {
         // A button without a handler closes the dialog at once, but the script keeps running to
         // its end, so its later actions have to be refused one by one.
         EXPECT_TRUE(u.press(kOkButton));
         EXPECT_FALSE(u.isOpen());
         EXPECT_FALSE(u.type(xy_input_dialog::kTitle, "late"));
         EXPECT_FALSE(u.tick(xy_input_dialog::kReadSigma, true));
         EXPECT_FALSE(u.press(kOkButton));
         EXPECT_FALSE(u.closeBox());
         EXPECT_EQ(u.text(xy_input_dialog::kTitle), "");  // what it held can still be read
       },
       kOkButton},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new toolkit for each row keeps scripts and dialogs of one row from reaching the next.
    MemoryToolkit toolkit;
    Dialog dialog;
    ASSERT_TRUE(toolkit.initDialog(c.templateId, dialog));
    c.prepare(toolkit, dialog);
    // An empty MemoryPlay marks the row without a script. Nothing is queued for it, so runModal
    // has to end by itself with the close box result.
    if (c.play) toolkit.queuePlay(c.templateId, c.play);
    EXPECT_EQ(toolkit.runModal(dialog), c.result);
  }
}

TEST(MemoryToolkit, TakesOneShotPlaysFirstInOrderThenThePersistentOne) {
  MemoryToolkit toolkit;
  MemoryToolkit other;
  std::vector<std::string> played;
  // The returned script copies name, since that parameter is gone once play returns, but refers to
  // played so that all scripts write to one list.
  const auto play = [&played](std::string name) {
    return [&played, name](MemoryUser&) { played.push_back(name); };
  };
  // Set before the one-shot scripts are queued, to show that those go first whatever the order of
  // registration.
  toolkit.setPlayer(failure_dialog::kTemplate, play("persistent"));
  toolkit.queuePlay(failure_dialog::kTemplate, play("first"));
  toolkit.queuePlay(failure_dialog::kTemplate, play("second"));
  toolkit.queuePlay(success_dialog::kTemplate, play("for the success dialog"));
  // Only one-shot scripts are counted; the persistent one is set but does not add to the 2.
  EXPECT_EQ(toolkit.pendingPlays(failure_dialog::kTemplate), 2);

  // Builds, runs and releases a new dialog each time, so scripts are evidently matched by template
  // id and not by dialog object.
  const auto run = [](MemoryToolkit& t, int templateId) {
    Dialog dialog;
    ASSERT_TRUE(t.initDialog(templateId, dialog));
    t.runModal(dialog);
    t.releaseDialog(dialog);
  };
  run(other, failure_dialog::kTemplate);  // another toolkit's plays are its own
  // Four runs use up "first" and "second" and then play "persistent" twice.
  for (int i = 0; i < 4; ++i) run(toolkit, failure_dialog::kTemplate);
  EXPECT_EQ(toolkit.pendingPlays(failure_dialog::kTemplate), 0);
  EXPECT_EQ(toolkit.pendingPlays(success_dialog::kTemplate), 1);
  // An empty MemoryPlay removes the persistent script, so the run that follows plays nothing and
  // adds no name to played.
  toolkit.setPlayer(failure_dialog::kTemplate, MemoryPlay());
  run(toolkit, failure_dialog::kTemplate);

  EXPECT_EQ(played, (std::vector<std::string>{"first", "second", "persistent", "persistent"}));
  EXPECT_EQ(other.shown().size(), 1u);
  // Four runs and the one without a script make five. The log keeps them although their dialogs
  // have been released.
  EXPECT_EQ(toolkit.shown().size(), 5u);
}

TEST(MemoryToolkit, NestsModalRunsInsideHandlers) {
  MemoryToolkit toolkit;
  std::vector<std::string> events;
  Dialog main;
  ASSERT_TRUE(toolkit.initDialog(main_dialog::kTemplate, main));
  // Convert starts disabled, and without this call the script's press would be refused and the
  // handler would not run.
  ASSERT_TRUE(toolkit.setLogical(main, main_dialog::kConvert, true, ValueKind::enabled()));
  ASSERT_TRUE(toolkit.setHandler(
      main, main_dialog::kConvert,
      [&](Dialog&, int, int) {
        // The inner dialog is built, run and released within one handler call, while the outer
        // runModal is still waiting for its own script to continue.
        Dialog failure;
        ASSERT_TRUE(toolkit.initDialog(failure_dialog::kTemplate, failure));
        toolkit.setText(failure, failure_dialog::kMessage, "UNEXPECTED END OF FILE",
                        ValueKind::text());
        const int result = toolkit.runModal(failure);
        toolkit.releaseDialog(failure);
        events.push_back("inner closed with " + std::to_string(result));
      },
      ValueKind::standard()));
  toolkit.setPlayer(failure_dialog::kTemplate, [&](MemoryUser& user) {
    events.push_back("inner shows " + user.text(failure_dialog::kMessage));
    user.press(kOkButton);
  });
  toolkit.queuePlay(main_dialog::kTemplate, [&](MemoryUser& user) {
    // The inner run is finished when press returns, which is why both inner events come before
    // "outer goes on".
    EXPECT_TRUE(user.press(main_dialog::kConvert));
    EXPECT_TRUE(user.isOpen());  // the outer dialog is still there after the inner one
    events.push_back("outer goes on");
    EXPECT_TRUE(user.press(main_dialog::kExit));
  });

  EXPECT_EQ(toolkit.runModal(main), main_dialog::kExit);
  // The inner result is 1 because OK has no handler there and so closes the dialog with its own
  // id.
  EXPECT_EQ(events, (std::vector<std::string>{"inner shows UNEXPECTED END OF FILE",
                                              "inner closed with 1", "outer goes on"}));
  // Runs are logged when they start, so the outer dialog comes first although the inner one closes
  // first.
  ASSERT_EQ(toolkit.shown().size(), 2u);
  EXPECT_EQ(toolkit.shown()[0].templateId, main_dialog::kTemplate);
  EXPECT_EQ(toolkit.shown()[1].templateId, failure_dialog::kTemplate);
}

TEST(MemoryToolkit, RefusesToRunADialogTwiceAtOnceAndSurvivesItsReleaseInAHandler) {
  MemoryToolkit toolkit;
  Dialog main;
  ASSERT_TRUE(toolkit.initDialog(main_dialog::kTemplate, main));
  // Starts at -1 so that the 0 checked at the end proves that the handler ran and its nested
  // runModal was refused.
  int nestedResult = -1;
  ASSERT_TRUE(toolkit.setHandler(
      main, main_dialog::kInputSelect,
      [&](Dialog& self, int, int) { nestedResult = toolkit.runModal(self); },
      ValueKind::standard()));
  // Releases the dialog from inside its own run. The toolkit still has to return from the press
  // and finish the script with the dialog's state gone.
  ASSERT_TRUE(toolkit.setHandler(
      main, main_dialog::kReset, [&](Dialog& self, int, int) { toolkit.releaseDialog(self); },
      ValueKind::standard()));
  toolkit.queuePlay(main_dialog::kTemplate, [](MemoryUser& user) {
    EXPECT_TRUE(user.press(main_dialog::kInputSelect));
    // The press was accepted before its handler released the dialog, so it reports true; from then
    // on the dialog counts as closed.
    EXPECT_TRUE(user.press(main_dialog::kReset));
    EXPECT_FALSE(user.isOpen());
    EXPECT_FALSE(user.press(main_dialog::kExit));
    EXPECT_EQ(user.text(main_dialog::kInputLabel), "");  // nothing left to read
  });
  // No closing result was given before the release, so the run ends as if the close box had been
  // used.
  EXPECT_EQ(toolkit.runModal(main), kCloseBoxResult);
  EXPECT_EQ(nestedResult, 0);
  EXPECT_EQ(main.state, nullptr);
  // Only the outer run is logged; the refused nested one leaves no entry.
  EXPECT_EQ(toolkit.shown().size(), 1u);
}

TEST(MemoryToolkit, LogsTheTextsEachRunStartsWith) {
  MemoryToolkit toolkit;
  Dialog main;
  ASSERT_TRUE(toolkit.initDialog(main_dialog::kTemplate, main));
  FillList(toolkit, main, main_dialog::kInputList, {"", "Ascii x-y"});
  ASSERT_TRUE(toolkit.setText(main, main_dialog::kInputLabel, "scan.uxd   ", ValueKind::text()));
  // Changes the label during the run. The log must still show "scan.uxd", the text the run started
  // with.
  ASSERT_TRUE(toolkit.setHandler(
      main, main_dialog::kReset,
      [&](Dialog& self, int, int) {
        toolkit.setText(self, main_dialog::kInputLabel, "No file selected", ValueKind::text());
      },
      ValueKind::standard()));
  toolkit.queuePlay(main_dialog::kTemplate,
                    [](MemoryUser& user) { user.press(main_dialog::kReset); });
  toolkit.runModal(main);

  Dialog xyInput;
  ASSERT_TRUE(toolkit.initDialog(xy_input_dialog::kTemplate, xyInput));
  ASSERT_TRUE(toolkit.setText(xyInput, xy_input_dialog::kHeaderLines, "0", ValueKind::text()));
  // The title is typed while the run is under way, so it belongs in the log of the next run and
  // not of this one.
  toolkit.queuePlay(xy_input_dialog::kTemplate,
                    [](MemoryUser& user) { user.type(xy_input_dialog::kTitle, "typed later  "); });
  toolkit.runModal(xyInput);
  // This script does nothing, so the second run shows what the dialog kept from the first.
  toolkit.queuePlay(xy_input_dialog::kTemplate, [](MemoryUser&) {});
  toolkit.runModal(xyInput);

  // A reference to the toolkit's own log and not a copy, so the entries have to be checked before
  // clearShown empties it.
  const std::vector<ShownDialog>& shown = toolkit.shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].templateId, main_dialog::kTemplate);
  EXPECT_EQ(shown[0].texts.at(main_dialog::kInputLabel), "scan.uxd");
  EXPECT_EQ(shown[0].texts.at(main_dialog::kOutputLabel), "No file selected");
  EXPECT_EQ(shown[0].texts.at(main_dialog::kInputGroup), "Input File");
  // Lists and icons get no key at all in the logged texts; a label or edit box without text is
  // logged as an empty string, as the title below shows.
  EXPECT_EQ(shown[0].texts.count(main_dialog::kInputList), 0u);
  EXPECT_EQ(shown[0].texts.count(kNoControlId), 0u);
  EXPECT_EQ(shown[1].texts.at(xy_input_dialog::kTitle), "");
  EXPECT_EQ(shown[1].texts.at(xy_input_dialog::kHeaderLines), "0");
  // The log holds the stored text, without the trailing blanks that were typed and without field
  // padding.
  EXPECT_EQ(shown[2].texts.at(xy_input_dialog::kTitle), "typed later");

  toolkit.clearShown();
  EXPECT_TRUE(toolkit.shown().empty());
}

}  // namespace
}  // namespace kavit
