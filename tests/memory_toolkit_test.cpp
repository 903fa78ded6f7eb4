#include "ui/memory_toolkit.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialog_template.h"

namespace kavit {
namespace {

const ControlTemplate* FindControl(int templateId, int controlId) {
  const DialogTemplate* dialog = FindDialogTemplate(templateId);
  if (dialog == nullptr) return nullptr;
  for (const ControlTemplate& control : dialog->controls) {
    if (control.id == controlId) return &control;
  }
  return nullptr;
}

// The text of a control as a 40-character field would receive it, or "<refused>".
std::string Field(MemoryToolkit& toolkit, Dialog& dialog, int controlId,
                  ValueKind kind = ValueKind::text()) {
  std::array<char, 40> field{};
  field.fill('#');
  if (!toolkit.getText(dialog, controlId, field, kind)) return "<refused>";
  return std::string(field.data(), field.size());
}

std::string Padded(std::string text) {
  text.resize(40, ' ');
  return text;
}

// Everything a dialog holds, as one text, to tell whether an operation changed anything.
std::string Snapshot(MemoryToolkit& toolkit, Dialog& dialog) {
  std::string all;
  const DialogTemplate* source = FindDialogTemplate(dialog.templateId);
  if (source == nullptr) return "<no template>";
  for (const ControlTemplate& control : source->controls) {
    if (control.id == kNoControlId) continue;
    all += std::to_string(control.id) + ":" + Field(toolkit, dialog, control.id);
    bool flag = false;
    all += toolkit.getLogical(dialog, control.id, flag, ValueKind::enabled()) && flag ? "E" : "-";
    all += toolkit.getLogical(dialog, control.id, flag, ValueKind::standard()) && flag ? "T" : "-";
    int count = -1;
    int selection = -1;
    if (toolkit.getInteger(dialog, control.id, count, ValueKind::entryCount()) &&
        toolkit.getInteger(dialog, control.id, selection, ValueKind::selection())) {
      all += "[" + std::to_string(selection) + "/" + std::to_string(count);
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
  ASSERT_TRUE(toolkit.setInteger(dialog, listId, static_cast<int>(entries.size()),
                                 ValueKind::entryCount()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ASSERT_TRUE(
        toolkit.setText(dialog, listId, entries[i], ValueKind::entry(static_cast<int>(i) + 1)));
  }
}

// ---- the template data ----

TEST(DialogTemplates, ListsTheEightTemplatesInIdOrder) {
  std::vector<int> ids;
  for (const DialogTemplate& dialog : AllDialogTemplates()) {
    ids.push_back(dialog.id);
    EXPECT_EQ(FindDialogTemplate(dialog.id), &dialog);
    std::set<int> controlIds;
    for (const ControlTemplate& control : dialog.controls) {
      if (control.id != kNoControlId) {
        EXPECT_TRUE(controlIds.insert(control.id).second)
            << dialog.id << " repeats control " << control.id;
      }
      EXPECT_EQ(control.kind == ControlKind::icon, control.iconId != 0)
          << dialog.id << "/" << control.id;
    }
  }
  EXPECT_EQ(ids, (std::vector<int>{101, 102, 103, 104, 105, 106, 107, 108}));
  EXPECT_EQ(FindDialogTemplate(100), nullptr);
  EXPECT_EQ(FindDialogTemplate(109), nullptr);
}

TEST(DialogTemplates, HoldTheControlsTheDialogsWorkWith) {
  struct Case {
    int templateId;
    int controlId;
    ControlKind kind;
    std::string_view text;
  };
  const std::vector<Case> cases = {
      {101, 1010, ControlKind::sunkenText, "No file selected"},
      {101, 1008, ControlKind::sunkenText, "No file selected"},
      {101, 1001, ControlKind::pushButton, "Select"},
      {101, 1006, ControlKind::pushButton, "Select"},
      {101, 1002, ControlKind::dropDownList, ""},
      {101, 1007, ControlKind::dropDownList, ""},
      {101, 1009, ControlKind::pushButton, "Convert"},
      {101, 1004, ControlKind::pushButton, "Reset"},
      {101, 3, ControlKind::pushButton, "Exit"},
      {102, 1012, ControlKind::sunkenText, ""},
      {102, 1016, ControlKind::sunkenText, ""},
      {102, 1020, ControlKind::sunkenText, ""},
      {102, 1024, ControlKind::sunkenText, ""},
      {102, 1025, ControlKind::label, "Intensity ratio"},
      {102, 1, ControlKind::defaultPushButton, "OK"},
      {103, 1020, ControlKind::label, ""},
      {104, 1021, ControlKind::label, ""},
      {104, 1025, ControlKind::label, ""},
      {105, 1029, ControlKind::edit, ""},
      {105, 1030, ControlKind::edit, ""},
      {105, 1032, ControlKind::edit, ""},
      {105, 1031, ControlKind::label, "Intensity ratio alpha2/alpha1 | Input 0 if no alpha2"},
      {106, 1034, ControlKind::edit, ""},
      {106, 1035, ControlKind::edit, ""},
      {106, 1037, ControlKind::edit, ""},
      {106, 1038, ControlKind::checkBox, "Check1"},
      {107, 1040, ControlKind::checkBox, "Perform intensity conversion"},
      {107, 1041, ControlKind::label, ""},
      {108, 1042, ControlKind::checkBox, "Write title onto file:"},
      {108, 1043, ControlKind::multilineEdit, ""},
      {108, 1044, ControlKind::checkBox, "Write sigma(I) into file"},
      {108, 1, ControlKind::defaultPushButton, "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.templateId << "/" << c.controlId);
    const ControlTemplate* control = FindControl(c.templateId, c.controlId);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->kind, c.kind);
    EXPECT_EQ(control->text, c.text);
    EXPECT_EQ(control->disabled, c.templateId == 101 && c.controlId == 1009);
  }
}

// ---- building and reading values ----

TEST(MemoryToolkit, BuildsTheInitialValuesFromTheTemplate) {
  struct Case {
    int templateId;
    int controlId;
    std::string text;  // as getText gives it, trailing blanks dropped
    bool enabled;
  };
  const std::vector<Case> cases = {
      {101, 1010, "No file selected", true},
      {101, 1000, "Input File", true},
      {101, 1009, "Convert", false},
      {101, 3, "Exit", true},
      {106, 1034, "", true},
      {106, 1038, "Check1", true},
      {108, 1043, "", true},
      {102, 1, "OK", true},
  };
  MemoryToolkit toolkit;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.templateId << "/" << c.controlId);
    Dialog dialog;
    ASSERT_TRUE(toolkit.initDialog(c.templateId, dialog));
    EXPECT_EQ(dialog.templateId, c.templateId);
    EXPECT_EQ(Field(toolkit, dialog, c.controlId), Padded(c.text));
    bool enabled = !c.enabled;
    ASSERT_TRUE(toolkit.getLogical(dialog, c.controlId, enabled, ValueKind::enabled()));
    EXPECT_EQ(enabled, c.enabled);
  }

  Dialog main;
  ASSERT_TRUE(toolkit.initDialog(101, main));
  int value = -1;
  ASSERT_TRUE(toolkit.getInteger(main, 1002, value, ValueKind::entryCount()));
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(toolkit.getInteger(main, 1002, value, ValueKind::selection()));
  EXPECT_EQ(value, 0);

  Dialog xyInput;
  ASSERT_TRUE(toolkit.initDialog(106, xyInput));
  bool ticked = true;
  ASSERT_TRUE(toolkit.getLogical(xyInput, 1038, ticked, ValueKind::standard()));
  EXPECT_FALSE(ticked);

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
  const std::vector<Case> cases = {
      {"1.5405   ", 8, "1.5405  "}, {"  10.000", 10, "  10.000  "},  // leading blanks stay
      {"scan.uxd", 4, "scan"},      {"", 3, "   "},
      {"     ", 2, "  "},           {"x", 0, ""},
  };
  MemoryToolkit toolkit;
  Dialog dialog;
  ASSERT_TRUE(toolkit.initDialog(106, dialog));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(toolkit.setText(dialog, 1034, c.stored, ValueKind::text()));
    std::string field(c.fieldLength, '#');
    ASSERT_TRUE(toolkit.getText(dialog, 1034, std::span<char>(field), ValueKind::standard()));
    EXPECT_EQ(field, c.field);
  }

  // The stored text itself has lost its trailing blanks, as the user sees it.
  ASSERT_TRUE(toolkit.setText(dialog, 1034, "Quartz   ", ValueKind::text()));
  std::string seen;
  toolkit.queuePlay(106, [&seen](MemoryUser& user) { seen = user.text(1034); });
  toolkit.runModal(dialog);
  EXPECT_EQ(seen, "Quartz");
}

TEST(MemoryToolkit, ListKeepsSelectionZeroUntilOneIsSetOrPicked) {
  MemoryToolkit toolkit;
  Dialog dialog;
  ASSERT_TRUE(toolkit.initDialog(101, dialog));
  FillList(toolkit, dialog, 1002, {"", "Ascii x-y", "GSAS cw data", "Stoe raw  "});
  int selection = -1;
  ASSERT_TRUE(toolkit.getInteger(dialog, 1002, selection, ValueKind::selection()));
  EXPECT_EQ(selection, 0);
  EXPECT_EQ(Field(toolkit, dialog, 1002, ValueKind::entry(4)), Padded("Stoe raw"));

  ASSERT_TRUE(toolkit.setInteger(dialog, 1002, 4, ValueKind::selection()));
  ASSERT_TRUE(toolkit.getInteger(dialog, 1002, selection, ValueKind::selection()));
  EXPECT_EQ(selection, 4);

  // Shrinking below the selection clears it; the remaining entries stay, new ones are empty.
  ASSERT_TRUE(toolkit.setInteger(dialog, 1002, 3, ValueKind::entryCount()));
  ASSERT_TRUE(toolkit.getInteger(dialog, 1002, selection, ValueKind::selection()));
  EXPECT_EQ(selection, 0);
  ASSERT_TRUE(toolkit.setInteger(dialog, 1002, 3, ValueKind::selection()));
  ASSERT_TRUE(toolkit.setInteger(dialog, 1002, 5, ValueKind::entryCount()));
  ASSERT_TRUE(toolkit.getInteger(dialog, 1002, selection, ValueKind::selection()));
  EXPECT_EQ(selection, 3);
  EXPECT_EQ(Field(toolkit, dialog, 1002, ValueKind::entry(3)), Padded("GSAS cw data"));
  EXPECT_EQ(Field(toolkit, dialog, 1002, ValueKind::entry(5)), Padded(""));
  EXPECT_TRUE(toolkit.setInteger(dialog, 1002, 0, ValueKind::selection()));

  // The user's pick is what moves it in a run.
  toolkit.queuePlay(101, [](MemoryUser& user) {
    EXPECT_EQ(user.selection(1002), 0);
    EXPECT_EQ(user.entries(1002),
              (std::vector<std::string>{"", "Ascii x-y", "GSAS cw data", "", ""}));
    EXPECT_TRUE(user.pick(1002, 2));
    EXPECT_FALSE(user.pick(1002, 0));
    EXPECT_FALSE(user.pick(1002, 6));
    EXPECT_EQ(user.selection(1002), 2);
  });
  toolkit.runModal(dialog);
  ASSERT_TRUE(toolkit.getInteger(dialog, 1002, selection, ValueKind::selection()));
  EXPECT_EQ(selection, 2);
}

TEST(MemoryToolkit, RefusesWhatDoesNotFitTheControlAndChangesNothing) {
  using Operation = std::function<bool(MemoryToolkit&, Dialog&)>;
  struct Case {
    std::string what;
    int templateId;
    Operation operation;  // true when the toolkit accepted it or touched the value out
  };
  const DialogHandler handler = [](Dialog&, int, int) {};
  const std::vector<Case> cases = {
      {"text of a control the dialog lacks", 101,
       [](MemoryToolkit& t, Dialog& d) { return t.setText(d, 9999, "x", ValueKind::text()); }},
      {"the id icons carry", 101,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setLogical(d, kNoControlId, false, ValueKind::enabled());
       }},
      {"a control of another dialog", 101,
       [](MemoryToolkit& t, Dialog& d) { return t.setText(d, 1034, "x", ValueKind::text()); }},
      {"selection of a push button", 101,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setInteger(d, 1001, 1, ValueKind::selection());
       }},
      {"selection above the entry count", 101,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setInteger(d, 1002, 4, ValueKind::selection());
       }},
      {"negative selection", 101,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setInteger(d, 1002, -1, ValueKind::selection());
       }},
      {"negative entry count", 101,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setInteger(d, 1002, -1, ValueKind::entryCount());
       }},
      {"entry count past the limit", 101,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setInteger(d, 1002, MemoryToolkit::kMaxListEntries + 1, ValueKind::entryCount());
       }},
      {"entry 0", 101,
       [](MemoryToolkit& t, Dialog& d) { return t.setText(d, 1002, "x", ValueKind::entry(0)); }},
      {"entry past the count", 101,
       [](MemoryToolkit& t, Dialog& d) { return t.setText(d, 1002, "x", ValueKind::entry(4)); }},
      {"plain text of a list", 101,
       [](MemoryToolkit& t, Dialog& d) { return t.setText(d, 1002, "x", ValueKind::text()); }},
      {"an entry of a label", 101,
       [](MemoryToolkit& t, Dialog& d) { return t.setText(d, 1010, "x", ValueKind::entry(1)); }},
      {"ticked state of a push button", 101,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setLogical(d, 1009, true, ValueKind::standard());
       }},
      {"enabled state as an integer", 101,
       [](MemoryToolkit& t, Dialog& d) { return t.setInteger(d, 1009, 1, ValueKind::enabled()); }},
      {"entry count of an edit box", 106,
       [](MemoryToolkit& t, Dialog& d) {
         return t.setInteger(d, 1034, 2, ValueKind::entryCount());
       }},
      {"handler on a label", 101,
       [handler](MemoryToolkit& t, Dialog& d) {
         return t.setHandler(d, 1010, handler, ValueKind::standard());
       }},
      {"handler on an edit box", 106,
       [handler](MemoryToolkit& t, Dialog& d) {
         return t.setHandler(d, 1034, handler, ValueKind::standard());
       }},
      {"handler given another kind", 101,
       [handler](MemoryToolkit& t, Dialog& d) {
         return t.setHandler(d, 1001, handler, ValueKind::selection());
       }},
      {"reading entry past the count", 101,
       [](MemoryToolkit& t, Dialog& d) {
         std::array<char, 4> field{'#', '#', '#', '#'};
         return t.getText(d, 1002, field, ValueKind::entry(4)) || field[0] != '#';
       }},
      {"reading the selection of a button", 101,
       [](MemoryToolkit& t, Dialog& d) {
         int value = 77;
         return t.getInteger(d, 1001, value, ValueKind::selection()) || value != 77;
       }},
      {"reading a label as ticked", 106,
       [](MemoryToolkit& t, Dialog& d) {
         bool value = true;
         return t.getLogical(d, 1039, value, ValueKind::standard()) || !value;
       }},
  };
  MemoryToolkit toolkit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dialog dialog;
    ASSERT_TRUE(toolkit.initDialog(c.templateId, dialog));
    if (c.templateId == 101) {
      FillList(toolkit, dialog, 1002, {"a", "b", "c"});
      ASSERT_TRUE(toolkit.setInteger(dialog, 1002, 2, ValueKind::selection()));
    }
    const std::string before = Snapshot(toolkit, dialog);
    EXPECT_FALSE(c.operation(toolkit, dialog));
    EXPECT_EQ(Snapshot(toolkit, dialog), before);
  }
}

TEST(MemoryToolkit, RefusesDialogsItDidNotBuildOrHasReleased) {
  MemoryToolkit toolkit;
  MemoryToolkit other;
  Dialog never;
  Dialog released;
  ASSERT_TRUE(toolkit.initDialog(103, released));
  toolkit.releaseDialog(released);
  EXPECT_EQ(released.state, nullptr);
  Dialog foreign;
  ASSERT_TRUE(other.initDialog(103, foreign));

  for (Dialog* dialog : {&never, &released, &foreign}) {
    std::array<char, 4> field{'#', '#', '#', '#'};
    int integer = 77;
    bool logical = true;
    EXPECT_FALSE(toolkit.setText(*dialog, 1020, "x", ValueKind::text()));
    EXPECT_FALSE(toolkit.getText(*dialog, 1020, field, ValueKind::text()));
    EXPECT_FALSE(toolkit.setLogical(*dialog, 1, false, ValueKind::enabled()));
    EXPECT_FALSE(toolkit.getLogical(*dialog, 1, logical, ValueKind::enabled()));
    EXPECT_FALSE(toolkit.setInteger(*dialog, 1, 0, ValueKind::selection()));
    EXPECT_FALSE(toolkit.getInteger(*dialog, 1, integer, ValueKind::selection()));
    EXPECT_FALSE(toolkit.setHandler(
        *dialog, 1, [](Dialog&, int, int) {}, ValueKind::standard()));
    EXPECT_EQ(toolkit.runModal(*dialog), 0);
    EXPECT_EQ(field[0], '#');
    EXPECT_EQ(integer, 77);
    EXPECT_TRUE(logical);
  }
  EXPECT_TRUE(toolkit.shown().empty());

  // Another toolkit's dialog is neither rebuilt nor freed here.
  EXPECT_FALSE(toolkit.initDialog(104, foreign));
  toolkit.releaseDialog(foreign);
  EXPECT_TRUE(other.setText(foreign, 1020, "still there", ValueKind::text()));
  EXPECT_EQ(foreign.templateId, 103);
}

// ---- the scripted user ----

TEST(MemoryToolkit, RunsHandlersForTheUsersActionsOnly) {
  using Call = std::pair<int, int>;  // control id, reason
  std::vector<Call> calls;
  const DialogHandler record = [&calls](Dialog&, int controlId, int reason) {
    calls.emplace_back(controlId, reason);
  };

  MemoryToolkit toolkit;
  Dialog main;
  ASSERT_TRUE(toolkit.initDialog(101, main));
  FillList(toolkit, main, 1002, {"", "Ascii x-y", "GSAS cw data"});
  ASSERT_TRUE(toolkit.setHandler(main, 1002, record, ValueKind::standard()));
  ASSERT_TRUE(toolkit.setHandler(main, 1001, record, ValueKind::standard()));
  Dialog slit;
  ASSERT_TRUE(toolkit.initDialog(107, slit));
  ASSERT_TRUE(toolkit.setHandler(slit, 1040, record, ValueKind::standard()));

  // What the program sets itself is not an action of the user.
  ASSERT_TRUE(toolkit.setInteger(main, 1002, 2, ValueKind::selection()));
  ASSERT_TRUE(toolkit.setInteger(main, 1002, 2, ValueKind::entryCount()));
  ASSERT_TRUE(toolkit.setLogical(slit, 1040, true, ValueKind::standard()));
  ASSERT_TRUE(toolkit.setLogical(slit, 1040, false, ValueKind::standard()));
  EXPECT_TRUE(calls.empty());

  toolkit.queuePlay(101, [](MemoryUser& user) {
    EXPECT_TRUE(user.pick(1002, 2));
    EXPECT_TRUE(user.pick(1002, 2));  // picked again: the list still reports it
    EXPECT_TRUE(user.press(1001));
    EXPECT_TRUE(user.isOpen());          // a button with a handler does not close the dialog
    EXPECT_FALSE(user.pick(1007, 1));    // the output list has no entries
    EXPECT_FALSE(user.type(1010, "x"));  // a label is not typed into
  });
  EXPECT_EQ(toolkit.runModal(main), kCloseBoxResult);
  toolkit.queuePlay(107, [](MemoryUser& user) {
    EXPECT_TRUE(user.tick(1040, true));
    EXPECT_TRUE(user.tick(1040, true));  // no change, no handler
    EXPECT_TRUE(user.tick(1040, false));
    EXPECT_FALSE(user.tick(1, true));
    EXPECT_FALSE(user.press(1040));
  });
  toolkit.runModal(slit);

  EXPECT_EQ(calls, (std::vector<Call>{{1002, kReasonSelectionChanged},
                                      {1002, kReasonSelectionChanged},
                                      {1001, kReasonPressed},
                                      {1040, kReasonPressed},
                                      {1040, kReasonPressed}}));
}

TEST(MemoryToolkit, ClosesAsTheButtonsAndTheScriptSay) {
  struct Case {
    std::string what;
    int templateId;
    std::function<void(MemoryToolkit&, Dialog&)> prepare;
    MemoryPlay play;
    int result;
  };
  const auto none = [](MemoryToolkit&, Dialog&) {};
  const std::vector<Case> cases = {
      {"OK without a handler", 103, none, [](MemoryUser& u) { EXPECT_TRUE(u.press(1)); }, 1},
      {"Exit of the main dialog", 101, none, [](MemoryUser& u) { EXPECT_TRUE(u.press(3)); }, 3},
      {"the close box", 105, none, [](MemoryUser& u) { EXPECT_TRUE(u.closeBox()); },
       kCloseBoxResult},
      {"a script that ends with the dialog open", 105, none,
       [](MemoryUser& u) { u.type(1029, "1"); }, kCloseBoxResult},
      {"no script at all", 104, none, MemoryPlay(), kCloseBoxResult},
      {"a handler that closes its dialog", 101,
       [](MemoryToolkit& t, Dialog& d) {
         ASSERT_TRUE(t.setHandler(
             d, 1004, [&t](Dialog& self, int, int) { t.closeDialog(self, 7); },
             ValueKind::standard()));
       },
       [](MemoryUser& u) {
         EXPECT_TRUE(u.press(1004));
         EXPECT_FALSE(u.isOpen());
       },
       7},
      {"a disabled button", 101, none,
       [](MemoryUser& u) {
         EXPECT_FALSE(u.enabled(1009));
         EXPECT_FALSE(u.press(1009));
         EXPECT_TRUE(u.isOpen());
         EXPECT_TRUE(u.press(3));
       },
       3},
      {"a button enabled by the program", 101,
       [](MemoryToolkit& t, Dialog& d) {
         ASSERT_TRUE(t.setLogical(d, 1009, true, ValueKind::enabled()));
       },
       [](MemoryUser& u) { EXPECT_TRUE(u.press(1009)); }, 1009},
      {"a button disabled by the program", 103,
       [](MemoryToolkit& t, Dialog& d) {
         ASSERT_TRUE(t.setLogical(d, 1, false, ValueKind::enabled()));
       },
       [](MemoryUser& u) { EXPECT_FALSE(u.press(1)); }, kCloseBoxResult},
      {"nothing works once closed", 106, none,
       [](MemoryUser& u) {
         EXPECT_TRUE(u.press(1));
         EXPECT_FALSE(u.isOpen());
         EXPECT_FALSE(u.type(1034, "late"));
         EXPECT_FALSE(u.tick(1038, true));
         EXPECT_FALSE(u.press(1));
         EXPECT_FALSE(u.closeBox());
         EXPECT_EQ(u.text(1034), "");  // what it held can still be read
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryToolkit toolkit;
    Dialog dialog;
    ASSERT_TRUE(toolkit.initDialog(c.templateId, dialog));
    c.prepare(toolkit, dialog);
    if (c.play) toolkit.queuePlay(c.templateId, c.play);
    EXPECT_EQ(toolkit.runModal(dialog), c.result);
  }
}

TEST(MemoryToolkit, TakesOneShotPlaysFirstInOrderThenThePersistentOne) {
  MemoryToolkit toolkit;
  MemoryToolkit other;
  std::vector<std::string> played;
  const auto play = [&played](std::string name) {
    return [&played, name](MemoryUser&) { played.push_back(name); };
  };
  toolkit.setPlayer(103, play("persistent"));
  toolkit.queuePlay(103, play("first"));
  toolkit.queuePlay(103, play("second"));
  toolkit.queuePlay(104, play("for 104"));
  EXPECT_EQ(toolkit.pendingPlays(103), 2);

  const auto run = [](MemoryToolkit& t, int templateId) {
    Dialog dialog;
    ASSERT_TRUE(t.initDialog(templateId, dialog));
    t.runModal(dialog);
    t.releaseDialog(dialog);
  };
  run(other, 103);  // another toolkit's plays are its own
  for (int i = 0; i < 4; ++i) run(toolkit, 103);
  EXPECT_EQ(toolkit.pendingPlays(103), 0);
  EXPECT_EQ(toolkit.pendingPlays(104), 1);
  toolkit.setPlayer(103, MemoryPlay());
  run(toolkit, 103);

  EXPECT_EQ(played, (std::vector<std::string>{"first", "second", "persistent", "persistent"}));
  EXPECT_EQ(other.shown().size(), 1u);
  EXPECT_EQ(toolkit.shown().size(), 5u);
}

TEST(MemoryToolkit, NestsModalRunsInsideHandlers) {
  MemoryToolkit toolkit;
  std::vector<std::string> events;
  Dialog main;
  ASSERT_TRUE(toolkit.initDialog(101, main));
  ASSERT_TRUE(toolkit.setLogical(main, 1009, true, ValueKind::enabled()));
  ASSERT_TRUE(toolkit.setHandler(
      main, 1009,
      [&](Dialog&, int, int) {
        Dialog failure;
        ASSERT_TRUE(toolkit.initDialog(103, failure));
        toolkit.setText(failure, 1020, "UNEXPECTED END OF FILE", ValueKind::text());
        const int result = toolkit.runModal(failure);
        toolkit.releaseDialog(failure);
        events.push_back("inner closed with " + std::to_string(result));
      },
      ValueKind::standard()));
  toolkit.setPlayer(103, [&](MemoryUser& user) {
    events.push_back("inner shows " + user.text(1020));
    user.press(1);
  });
  toolkit.queuePlay(101, [&](MemoryUser& user) {
    EXPECT_TRUE(user.press(1009));
    EXPECT_TRUE(user.isOpen());  // the outer dialog is still there after the inner one
    events.push_back("outer goes on");
    EXPECT_TRUE(user.press(3));
  });

  EXPECT_EQ(toolkit.runModal(main), 3);
  EXPECT_EQ(events, (std::vector<std::string>{"inner shows UNEXPECTED END OF FILE",
                                              "inner closed with 1", "outer goes on"}));
  ASSERT_EQ(toolkit.shown().size(), 2u);
  EXPECT_EQ(toolkit.shown()[0].templateId, 101);
  EXPECT_EQ(toolkit.shown()[1].templateId, 103);
}

TEST(MemoryToolkit, RefusesToRunADialogTwiceAtOnceAndSurvivesItsReleaseInAHandler) {
  MemoryToolkit toolkit;
  Dialog main;
  ASSERT_TRUE(toolkit.initDialog(101, main));
  int nestedResult = -1;
  ASSERT_TRUE(toolkit.setHandler(
      main, 1001, [&](Dialog& self, int, int) { nestedResult = toolkit.runModal(self); },
      ValueKind::standard()));
  ASSERT_TRUE(toolkit.setHandler(
      main, 1004, [&](Dialog& self, int, int) { toolkit.releaseDialog(self); },
      ValueKind::standard()));
  toolkit.queuePlay(101, [](MemoryUser& user) {
    EXPECT_TRUE(user.press(1001));
    EXPECT_TRUE(user.press(1004));
    EXPECT_FALSE(user.isOpen());
    EXPECT_FALSE(user.press(3));
    EXPECT_EQ(user.text(1010), "");  // nothing left to read
  });
  EXPECT_EQ(toolkit.runModal(main), kCloseBoxResult);
  EXPECT_EQ(nestedResult, 0);
  EXPECT_EQ(main.state, nullptr);
  EXPECT_EQ(toolkit.shown().size(), 1u);
}

TEST(MemoryToolkit, LogsTheTextsEachRunStartsWith) {
  MemoryToolkit toolkit;
  Dialog main;
  ASSERT_TRUE(toolkit.initDialog(101, main));
  FillList(toolkit, main, 1002, {"", "Ascii x-y"});
  ASSERT_TRUE(toolkit.setText(main, 1010, "scan.uxd   ", ValueKind::text()));
  ASSERT_TRUE(toolkit.setHandler(
      main, 1004,
      [&](Dialog& self, int, int) {
        toolkit.setText(self, 1010, "No file selected", ValueKind::text());
      },
      ValueKind::standard()));
  toolkit.queuePlay(101, [](MemoryUser& user) { user.press(1004); });
  toolkit.runModal(main);

  Dialog xyInput;
  ASSERT_TRUE(toolkit.initDialog(106, xyInput));
  ASSERT_TRUE(toolkit.setText(xyInput, 1037, "0", ValueKind::text()));
  toolkit.queuePlay(106, [](MemoryUser& user) { user.type(1034, "typed later  "); });
  toolkit.runModal(xyInput);
  toolkit.queuePlay(106, [](MemoryUser&) {});
  toolkit.runModal(xyInput);

  const std::vector<ShownDialog>& shown = toolkit.shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].templateId, 101);
  EXPECT_EQ(shown[0].texts.at(1010), "scan.uxd");
  EXPECT_EQ(shown[0].texts.at(1008), "No file selected");
  EXPECT_EQ(shown[0].texts.at(1000), "Input File");
  EXPECT_EQ(shown[0].texts.count(1002), 0u);
  EXPECT_EQ(shown[0].texts.count(kNoControlId), 0u);
  EXPECT_EQ(shown[1].texts.at(1034), "");
  EXPECT_EQ(shown[1].texts.at(1037), "0");
  EXPECT_EQ(shown[2].texts.at(1034), "typed later");

  toolkit.clearShown();
  EXPECT_TRUE(toolkit.shown().empty());
}

}  // namespace
}  // namespace kavit
