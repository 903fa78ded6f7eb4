#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialog_template.h"
#include "ui/dialog_toolkit.h"

namespace kavit {

class MemoryToolkit;
class MemoryDialogState;

// The reasons a MemoryToolkit passes to a handler.
inline constexpr int kReasonPressed = 0;  // a button pressed, a check box ticked or cleared
inline constexpr int kReasonSelectionChanged = 1;  // the user picked a list entry

// The result a dialog closes with when the user closes it by its close box (or Escape), and
// when a script ends while its dialog is still open.
inline constexpr int kCloseBoxResult = 2;

// The user of one modal run: the script given to MemoryToolkit acts through it on the dialog
// being run. Every action returns false, and changes nothing, when it cannot be done: no such
// control, a control of another kind, a disabled control, or the dialog already closed.
class MemoryUser {
 public:
  MemoryUser(const MemoryUser&) = delete;
  MemoryUser& operator=(const MemoryUser&) = delete;

  // Replaces the text of an edit box, as typed; no handler runs.
  bool type(int controlId, std::string_view text);
  // Sets a check box; its handler runs (kReasonPressed) when the state changed.
  bool tick(int controlId, bool checked);
  // Selects entry n (1 to the entry count) of a list; its handler runs
  // (kReasonSelectionChanged) even when that entry was already selected.
  bool pick(int controlId, int entry);
  // Presses a push button: its handler runs (kReasonPressed) when it has one; without one the
  // button closes the dialog with its id as the result.
  bool press(int controlId);
  // Closes the dialog with kCloseBoxResult.
  bool closeBox();

  // What the user sees. A control the dialog lacks reads as empty, unticked, disabled, 0.
  std::string text(int controlId) const;
  bool checked(int controlId) const;
  int selection(int controlId) const;
  bool enabled(int controlId) const;
  std::vector<std::string> entries(int controlId) const;

  Dialog& dialog() { return dialog_; }
  // True until the dialog is closed (or released) during this run.
  bool isOpen() const;

 private:
  friend class MemoryToolkit;
  MemoryUser(MemoryToolkit& toolkit, Dialog& dialog, MemoryDialogState& state)
      : toolkit_(toolkit), dialog_(dialog), state_(state) {}

  // The state of this run's dialog, or nullptr once the dialog has been released or rebuilt.
  MemoryDialogState* live() const;

  MemoryToolkit& toolkit_;
  Dialog& dialog_;
  MemoryDialogState& state_;
};

// A script that plays the user of one modal run.
using MemoryPlay = std::function<void(MemoryUser& user)>;

// One modal run as it was shown: the template and the texts of its controls when the run began.
struct ShownDialog {
  int templateId = 0;
  std::map<int, std::string> texts;  // by control id; trailing blanks dropped; lists left out
};

// A DialogToolkit that keeps every control's values as data and, in runModal, lets a script
// play the user. Tests drive the real dialog handlers with it, and the batch converter answers
// the option dialogs with it. Nothing is shared between instances.
//
// Which operations fit which controls:
//   setText / getText, text() or standard(): static texts, edit boxes, buttons, check boxes,
//       group boxes;  entry(n): drop-down lists, n from 1 to the entry count.
//   setInteger / getInteger, selection(): lists, 0 (none) to the entry count;
//       entryCount(): lists, 0 to kMaxListEntries (getInteger only reads it).
//   setLogical / getLogical, enabled(): every control;  standard(): the ticked state of a
//       check box.
//   setHandler, standard(): push buttons, lists, check boxes; an empty handler removes it.
// Anything else, a control id the dialog lacks, or a dialog that this toolkit did not build
// (or that was released) returns false and changes nothing. Set operations never run handlers.
class MemoryToolkit final : public DialogToolkit {
 public:
  static constexpr int kMaxListEntries = 32767;

  MemoryToolkit() = default;
  MemoryToolkit(const MemoryToolkit&) = delete;
  MemoryToolkit& operator=(const MemoryToolkit&) = delete;

  bool initDialog(int templateId, Dialog& dialog) override;
  bool setInteger(Dialog& dialog, int controlId, int value, ValueKind kind) override;
  bool setLogical(Dialog& dialog, int controlId, bool value, ValueKind kind) override;
  bool setText(Dialog& dialog, int controlId, std::string_view text, ValueKind kind) override;
  bool getInteger(Dialog& dialog, int controlId, int& value, ValueKind kind) override;
  bool getLogical(Dialog& dialog, int controlId, bool& value, ValueKind kind) override;
  bool getText(Dialog& dialog, int controlId, std::span<char> text, ValueKind kind) override;
  bool setHandler(Dialog& dialog, int controlId, DialogHandler handler, ValueKind kind) override;
  // Logs the dialog in shown(), then plays it with the next one-shot play queued for its
  // template, else with the template's persistent play, else with none. A dialog still open
  // when the play returns is closed as by its close box. Returns the closing result; 0 when
  // the dialog cannot be run (not built here, or already running).
  int runModal(Dialog& dialog) override;
  // Ends the modal run of the dialog; nothing happens when it is not running.
  void closeDialog(Dialog& dialog, int result) override;
  // Frees the dialog. A dialog released while it runs is closed first, with kCloseBoxResult
  // unless it was already closed.
  void releaseDialog(Dialog& dialog) override;

  // Plays every run of the template's dialogs when no one-shot play is queued; an empty play
  // removes it.
  void setPlayer(int templateId, MemoryPlay play);
  // Plays the next run of the template's dialogs, once; queued plays are taken in order.
  void queuePlay(int templateId, MemoryPlay play);
  // One-shot plays for the template not yet taken.
  int pendingPlays(int templateId) const;

  const std::vector<ShownDialog>& shown() const { return shown_; }
  void clearShown() { shown_.clear(); }

 private:
  friend class MemoryUser;

  MemoryDialogState* stateOf(const Dialog& dialog) const;
  MemoryPlay takePlay(int templateId);

  std::map<int, MemoryPlay> players_;
  std::map<int, std::deque<MemoryPlay>> queued_;
  std::vector<ShownDialog> shown_;
  // Dialogs released in the middle of their run, kept until the run ends.
  std::vector<std::unique_ptr<DialogState>> retired_;
};

}  // namespace kavit
