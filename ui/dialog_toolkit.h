#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace kavit {

// Which value of a control an operation sets or gets.
class ValueKind {
 public:
  enum class Kind { text, enabled, selection, entryCount, entry, standard };

  static constexpr ValueKind text() { return ValueKind(Kind::text); }
  static constexpr ValueKind enabled() { return ValueKind(Kind::enabled); }
  // 1-based index of a drop-down list's selected entry; 0 when none.
  static constexpr ValueKind selection() { return ValueKind(Kind::selection); }
  static constexpr ValueKind entryCount() { return ValueKind(Kind::entryCount); }
  // Text of entry n of a drop-down list, from 1.
  static constexpr ValueKind entry(int n) { return ValueKind(Kind::entry, n); }
  // A check box's ticked state, an edit box's text, a handler's press or selection change.
  static constexpr ValueKind standard() { return ValueKind(Kind::standard); }

  constexpr Kind kind() const { return kind_; }
  constexpr int entryNumber() const { return entry_; }
  friend constexpr bool operator==(ValueKind, ValueKind) = default;

 private:
  constexpr explicit ValueKind(Kind kind, int entry = 0) : kind_(kind), entry_(entry) {}
  Kind kind_;
  int entry_;
};

// What a toolkit keeps for one built dialog.
class DialogState {
 public:
  virtual ~DialogState() = default;
};

// A dialog bound to a template by initDialog and freed by releaseDialog.
struct Dialog {
  int templateId = 0;
  std::unique_ptr<DialogState> state;
};

// Runs when a button is pressed, a list's selection changes or a check box is ticked or cleared.
using DialogHandler = std::function<void(Dialog& dialog, int controlId, int reason)>;

// A text as getText gives it: cut to the field, or blank-padded to fill it.
inline void CopyToField(std::string_view text, std::span<char> field) {
  const std::size_t n = std::min(text.size(), field.size());
  std::copy_n(text.begin(), n, field.begin());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), ' ');
}

// Builds dialogs from the templates, keeps a value set per control and dispatches handlers.
// Every operation on a control id that the dialog lacks returns false and changes nothing.
class DialogToolkit {
 public:
  virtual ~DialogToolkit() = default;

  // True when the template exists.
  virtual bool initDialog(int templateId, Dialog& dialog) = 0;
  virtual bool setInteger(Dialog& dialog, int controlId, int value, ValueKind kind) = 0;
  virtual bool setLogical(Dialog& dialog, int controlId, bool value, ValueKind kind) = 0;
  // Trailing blanks are dropped; an empty text clears the control.
  virtual bool setText(Dialog& dialog, int controlId, std::string_view text, ValueKind kind) = 0;
  virtual bool getInteger(Dialog& dialog, int controlId, int& value, ValueKind kind) = 0;
  virtual bool getLogical(Dialog& dialog, int controlId, bool& value, ValueKind kind) = 0;
  // The current text, cut to the field or blank-padded to fill it.
  virtual bool getText(Dialog& dialog, int controlId, std::span<char> text, ValueKind kind) = 0;
  virtual bool setHandler(Dialog& dialog, int controlId, DialogHandler handler, ValueKind kind) = 0;
  // Shows the dialog modally and returns when it closes, with the result it was closed with.
  virtual int runModal(Dialog& dialog) = 0;
  // Ends the modal run of a dialog; a push button without a handler does this.
  virtual void closeDialog(Dialog& dialog, int result) = 0;
  virtual void releaseDialog(Dialog& dialog) = 0;
};

}  // namespace kavit
