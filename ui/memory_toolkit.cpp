/*
 * Runs dialogs without a window: each control's values live in memory, and a function called a
 * play stands in for the user. runModal records the texts shown, takes a play for the template and
 * calls it with a MemoryUser, whose actions change the values and run the handlers at once, on the
 * same call stack. A handler may therefore run further dialogs, or release or rebuild the one it
 * belongs to. A state released during its run is kept in retired_ until that run ends, so that
 * pointers to it stay valid.
 */
#include "ui/memory_toolkit.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/text.h"

namespace kavit {

namespace {

// The values one control holds while its dialog exists.
struct ControlValue {
  int id = kNoControlId;
  ControlKind kind = ControlKind::label;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::vector<std::string> entries;
  int selection = 0;  // 1-based; 0 when nothing is selected
  // Empty for none; a push button without a handler closes the dialog when pressed.
  DialogHandler handler;
};

int EntryCount(const ControlValue& control) { return static_cast<int>(control.entries.size()); }

// The entry n of a list, or nullptr when the list has none such.
std::string* Entry(ControlValue& control, int n) {
  // Numbers run from 1: a list of 3 entries accepts 1 to 3, and n = 3 reaches entries[2].
  if (control.kind != ControlKind::dropDownList || n < 1 || n > EntryCount(control)) return nullptr;
  return &control.entries[static_cast<std::size_t>(n - 1)];
}

// The text a text operation of that kind reaches, or nullptr when the kind does not fit.
std::string* TextOf(ControlValue& control, ValueKind kind) {
  // text and standard reach the same string, so an edit box can be read or set through either. The
  // kinds that are not texts give nullptr, which makes the calling operation return false.
  switch (kind.kind()) {
    case ValueKind::Kind::text:
    case ValueKind::Kind::standard:
      return HoldsText(control.kind) ? &control.text : nullptr;
    case ValueKind::Kind::entry:
      return Entry(control, kind.entryNumber());
    default:
      return nullptr;
  }
}

// The flag a logical operation of that kind reaches, or nullptr when the kind does not fit.
bool* FlagOf(ControlValue& control, ValueKind kind) {
  // Any control can be enabled or disabled, but the standard flag exists for check boxes alone.
  switch (kind.kind()) {
    case ValueKind::Kind::enabled:
      return &control.enabled;
    case ValueKind::Kind::standard:
      return control.kind == ControlKind::checkBox ? &control.checked : nullptr;
    default:
      return nullptr;
  }
}

// A handler is copied before it runs, so that it may replace or remove itself.
void RunHandler(DialogHandler handler, Dialog& dialog, int controlId, int reason) {
  // tick and pick call this without testing for a handler, so an empty one must be accepted.
  if (handler) handler(dialog, controlId, reason);
}

}  // namespace

// The values of one built dialog and the progress of its modal run. controls gets no elements
// after the constructor, so the pointers that find returns stay valid as long as the state does;
// adding controls later would break that.
class MemoryDialogState final : public DialogState {
 public:
  MemoryDialogState(const MemoryToolkit& toolkit, const DialogTemplate& source)
      : owner(&toolkit), templateId(source.id) {
    for (const ControlTemplate& control : source.controls) {
      ControlValue value;
      value.id = control.id;
      value.kind = control.kind;
      value.text = InitialText(control);
      value.enabled = !control.disabled;
      controls.push_back(std::move(value));
    }
  }

  ControlValue* find(int controlId) {
    // Icons are stored too and carry kNoControlId, so without this test a search for that id would
    // return the first of them.
    if (controlId == kNoControlId) return nullptr;
    const auto found =
        std::find_if(controls.begin(), controls.end(),
                     [controlId](const ControlValue& c) { return c.id == controlId; });
    return found == controls.end() ? nullptr : &*found;
  }

  // Tells apart the dialogs of two MemoryToolkit objects, which have the same state type.
  const MemoryToolkit* owner;
  int templateId;
  std::vector<ControlValue> controls;
  // running without open means that the dialog was closed but its play has not returned yet.
  bool running = false;  // inside runModal
  bool open = false;     // running and not yet closed
  int result = 0;
};

namespace {

// The control with that id in a dialog's state, or nullptr.
ControlValue* ControlIn(MemoryDialogState* state, int controlId) {
  // A dialog that is not built, or belongs to another toolkit, has a null state here, so every
  // operation on it fails the same way as for an unknown id.
  return state != nullptr ? state->find(controlId) : nullptr;
}

}  // namespace

// ---- MemoryToolkit ----

MemoryDialogState* MemoryToolkit::stateOf(const Dialog& dialog) const {
  // The cast gives nullptr both for a dialog with no state and for a state of another type; the
  // owner test then excludes other toolkits of this type.
  auto* state = dynamic_cast<MemoryDialogState*>(dialog.state.get());
  return state != nullptr && state->owner == this ? state : nullptr;
}

bool MemoryToolkit::initDialog(int templateId, Dialog& dialog) {
  const DialogTemplate* source = FindDialogTemplate(templateId);
  // An unknown template is refused before anything is released, so the dialog keeps what it held.
  if (source == nullptr) return false;
  // A dialog that another toolkit built is that toolkit's to free.
  if (dialog.state != nullptr && stateOf(dialog) == nullptr) return false;
  // Frees the earlier state, or retires it when this is called from inside its own run, so that
  // runModal can still finish with it.
  releaseDialog(dialog);
  dialog.state = std::make_unique<MemoryDialogState>(*this, *source);
  dialog.templateId = templateId;
  return true;
}

bool MemoryToolkit::setInteger(Dialog& dialog, int controlId, int value, ValueKind kind) {
  ControlValue* control = ControlIn(stateOf(dialog), controlId);
  if (control == nullptr || control->kind != ControlKind::dropDownList) return false;
  switch (kind.kind()) {
    case ValueKind::Kind::selection:
      // 0 is valid and clears the selection. Setting it here runs no handler; a user's pick does.
      if (value < 0 || value > EntryCount(*control)) return false;
      control->selection = value;
      return true;
    case ValueKind::Kind::entryCount:
      if (value < 0 || value > kMaxListEntries) return false;
      // Entries within the new count keep their texts, and added ones start empty.
      control->entries.resize(static_cast<std::size_t>(value));
      // A selection that is cut off is cleared, not moved to the last entry: with entry 5
      // selected, a count of 3 gives selection 0.
      if (control->selection > value) control->selection = 0;
      return true;
    default:
      return false;
  }
}

bool MemoryToolkit::getInteger(Dialog& dialog, int controlId, int& value, ValueKind kind) {
  const ControlValue* control = ControlIn(stateOf(dialog), controlId);
  // On a failure value is left untouched, so a caller can preset the answer it wants in that case.
  if (control == nullptr || control->kind != ControlKind::dropDownList) return false;
  switch (kind.kind()) {
    case ValueKind::Kind::selection:
      value = control->selection;
      return true;
    case ValueKind::Kind::entryCount:
      value = EntryCount(*control);
      return true;
    default:
      return false;
  }
}

bool MemoryToolkit::setLogical(Dialog& dialog, int controlId, bool value, ValueKind kind) {
  ControlValue* control = ControlIn(stateOf(dialog), controlId);
  bool* flag = control != nullptr ? FlagOf(*control, kind) : nullptr;
  if (flag == nullptr) return false;
  *flag = value;
  return true;
}

bool MemoryToolkit::getLogical(Dialog& dialog, int controlId, bool& value, ValueKind kind) {
  ControlValue* control = ControlIn(stateOf(dialog), controlId);
  const bool* flag = control != nullptr ? FlagOf(*control, kind) : nullptr;
  if (flag == nullptr) return false;
  value = *flag;
  return true;
}

bool MemoryToolkit::setText(Dialog& dialog, int controlId, std::string_view text, ValueKind kind) {
  ControlValue* control = ControlIn(stateOf(dialog), controlId);
  std::string* target = control != nullptr ? TextOf(*control, kind) : nullptr;
  if (target == nullptr) return false;
  *target = DropTrailingBlanks(text);
  return true;
}

bool MemoryToolkit::getText(Dialog& dialog, int controlId, std::span<char> text, ValueKind kind) {
  ControlValue* control = ControlIn(stateOf(dialog), controlId);
  const std::string* source = control != nullptr ? TextOf(*control, kind) : nullptr;
  if (source == nullptr) return false;
  // The stored text itself is not changed: "ab" fills a field of 4 as "ab" and two blanks, while
  // "abcdef" arrives as "abcd".
  CopyToField(*source, text);
  return true;
}

bool MemoryToolkit::setHandler(Dialog& dialog, int controlId, DialogHandler handler,
                               ValueKind kind) {
  ControlValue* control = ControlIn(stateOf(dialog), controlId);
  // An empty handler passes this test and removes the one set before.
  if (control == nullptr || kind != ValueKind::standard() || !TakesHandler(control->kind))
    return false;
  control->handler = std::move(handler);
  return true;
}

int MemoryToolkit::runModal(Dialog& dialog) {
  MemoryDialogState* state = stateOf(dialog);
  // A dialog cannot be run again from inside its own run; such a call returns 0 and records
  // nothing. Running a different dialog from a handler is allowed.
  if (state == nullptr || state->running) return 0;

  ShownDialog shown{state->templateId, {}};
  // Taken before the play starts, so the record holds the texts the dialog opened with and not
  // what the user typed.
  for (const ControlValue& control : state->controls) {
    if (control.id != kNoControlId && HoldsText(control.kind)) {
      shown.texts[control.id] = DropTrailingBlanks(control.text);
    }
  }
  // Added before the play, so dialogs opened during it come later in shown_.
  shown_.push_back(std::move(shown));

  state->running = true;
  state->open = true;
  // Without a play nobody acts, open stays true, and the run ends as if the close box had been
  // used.
  if (MemoryPlay play = takePlay(state->templateId)) {
    MemoryUser user(*this, dialog, *state);
    play(user);
  }
  // state->result counts only if closeDialog ran in this run; otherwise it may be left from an
  // earlier one. Pressing a button with id 1 and no handler gives 1. The value is copied because
  // the erase below may free the state.
  const int result = state->open ? kCloseBoxResult : state->result;
  state->open = false;
  state->running = false;
  // A dialog released during its run is freed now that nothing refers to it any more.
  std::erase_if(retired_,
                [state](const std::unique_ptr<DialogState>& r) { return r.get() == state; });
  return result;
}

void MemoryToolkit::closeDialog(Dialog& dialog, int result) {
  MemoryDialogState* state = stateOf(dialog);
  // The first close decides: a second one finds open false and cannot change the result. Closing
  // does not interrupt the play; runModal returns once the play does.
  if (state == nullptr || !state->open) return;
  state->open = false;
  state->result = result;
}

void MemoryToolkit::releaseDialog(Dialog& dialog) {
  MemoryDialogState* state = stateOf(dialog);
  if (state == nullptr) return;
  // The state is still in use further up the call stack, so it is closed and handed to retired_
  // instead of being freed. closeDialog must come before the move, since it finds the state
  // through dialog; if the dialog was closed already, its result is kept.
  if (state->running) {
    closeDialog(dialog, kCloseBoxResult);
    retired_.push_back(std::move(dialog.state));
  }
  dialog.state.reset();
  dialog.templateId = 0;
}

void MemoryToolkit::setPlayer(int templateId, MemoryPlay play) {
  // A player answers each showing of the template that finds no queued play; an empty play removes
  // it.
  if (play) {
    players_[templateId] = std::move(play);
  } else {
    players_.erase(templateId);
  }
}

void MemoryToolkit::queuePlay(int templateId, MemoryPlay play) {
  // A queued play serves one showing, in the order of queueing; an empty one is ignored.
  if (play) queued_[templateId].push_back(std::move(play));
}

int MemoryToolkit::pendingPlays(int templateId) const {
  const auto found = queued_.find(templateId);
  return found == queued_.end() ? 0 : static_cast<int>(found->second.size());
}

MemoryPlay MemoryToolkit::takePlay(int templateId) {
  // Queued plays go before the player. The play is moved out of the queue, or copied from the
  // player, before it runs, so it may itself queue plays or replace the player for the same
  // template.
  if (auto queue = queued_.find(templateId); queue != queued_.end() && !queue->second.empty()) {
    MemoryPlay play = std::move(queue->second.front());
    queue->second.pop_front();
    return play;
  }
  const auto player = players_.find(templateId);
  return player == players_.end() ? MemoryPlay() : player->second;
}

// ---- MemoryUser ----

MemoryDialogState* MemoryUser::live() const {
  // During a play the dialog may have been released or rebuilt, and this user belongs to the state
  // it started with. Comparing addresses is enough: the old state stays allocated in retired_
  // until the run ends, so a new one cannot take its address.
  MemoryDialogState* state = toolkit_.stateOf(dialog_);
  return state == &state_ ? state : nullptr;
}

bool MemoryUser::isOpen() const { return live() != nullptr && state_.open; }

namespace {

// The control the user can act on: it exists, is of one of the kinds and is enabled.
template <typename KindTest>
ControlValue* Actionable(MemoryDialogState* state, int controlId, KindTest fits) {
  // Acting needs an open dialog, whereas the reading methods below still work after a close, as
  // long as the state is live.
  if (state == nullptr || !state->open) return nullptr;
  ControlValue* control = state->find(controlId);
  return control != nullptr && fits(control->kind) && control->enabled ? control : nullptr;
}

}  // namespace

bool MemoryUser::type(int controlId, std::string_view text) {
  ControlValue* control = Actionable(live(), controlId, IsEdit);
  if (control == nullptr) return false;
  // Stored exactly as typed: setText drops trailing blanks, but this does not.
  control->text = text;
  return true;
}

bool MemoryUser::tick(int controlId, bool checked) {
  ControlValue* control =
      Actionable(live(), controlId, [](ControlKind kind) { return kind == ControlKind::checkBox; });
  if (control == nullptr) return false;
  // Compared before the assignment, so that ticking a ticked box succeeds without running its
  // handler. The handler sees the new state.
  const bool changed = control->checked != checked;
  control->checked = checked;
  if (changed) RunHandler(control->handler, dialog_, controlId, kReasonPressed);
  return true;
}

bool MemoryUser::pick(int controlId, int entry) {
  ControlValue* control = Actionable(
      live(), controlId, [](ControlKind kind) { return kind == ControlKind::dropDownList; });
  // Entry 0 is refused: the user can change a selection but not clear it.
  if (control == nullptr || entry < 1 || entry > EntryCount(*control)) return false;
  control->selection = entry;
  // Runs even when the entry was selected already, unlike tick.
  RunHandler(control->handler, dialog_, controlId, kReasonSelectionChanged);
  return true;
}

bool MemoryUser::press(int controlId) {
  ControlValue* control = Actionable(live(), controlId, IsButton);
  if (control == nullptr) return false;
  if (control->handler) {
    RunHandler(control->handler, dialog_, controlId, kReasonPressed);
  } else {
    // The button's own id becomes the result of runModal: pressing a button with id 3 and no
    // handler returns 3.
    toolkit_.closeDialog(dialog_, controlId);
  }
  return true;
}

bool MemoryUser::closeBox() {
  if (!isOpen()) return false;
  toolkit_.closeDialog(dialog_, kCloseBoxResult);
  return true;
}

std::string MemoryUser::text(int controlId) const {
  const ControlValue* control = ControlIn(live(), controlId);
  // An empty string can mean an empty text, an unknown id or a dialog that is no longer live.
  // Drop-down lists give an empty text too; their contents come from entries.
  return control != nullptr ? control->text : std::string();
}

bool MemoryUser::checked(int controlId) const {
  const ControlValue* control = ControlIn(live(), controlId);
  return control != nullptr && control->checked;
}

int MemoryUser::selection(int controlId) const {
  const ControlValue* control = ControlIn(live(), controlId);
  // 0 stands both for nothing selected and for a control that was not found.
  return control != nullptr ? control->selection : 0;
}

bool MemoryUser::enabled(int controlId) const {
  const ControlValue* control = ControlIn(live(), controlId);
  return control != nullptr && control->enabled;
}

std::vector<std::string> MemoryUser::entries(int controlId) const {
  const ControlValue* control = ControlIn(live(), controlId);
  return control != nullptr ? control->entries : std::vector<std::string>();
}

}  // namespace kavit
