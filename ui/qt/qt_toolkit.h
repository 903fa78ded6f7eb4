#pragma once

#include <QFont>
#include <QRect>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/dialog_template.h"
#include "ui/dialog_toolkit.h"

class QDialog;
class QWidget;

namespace kavit {

// What one dialog unit is in pixels for a font: a quarter of the font's average character
// width across, an eighth of its height down. The average width is that of the 52 letters,
// rounded half up, as a dialog manager measures it.
struct DialogBaseUnits {
  int averageCharWidth = 0;
  int fontHeight = 0;
};

DialogBaseUnits BaseUnitsOf(const QFont& font);
// The font's base units, widened (or heightened) pixel by pixel until every text of every
// template shows whole in its control: fonts differ in how wide their letters run against their
// average, and a label must never lose its last letters.
DialogBaseUnits FittingBaseUnits(const QFont& font);
// A rectangle in dialog units as pixels: each edge and size rounded to the nearest pixel.
QRect ToPixels(const DialogRect& rect, DialogBaseUnits units);
// The font every dialog is drawn in: the desktop's own font for dialogs. The templates name an
// old bitmap font that Linux lacks; their layout holds for any font measured through its base
// units.
QFont DialogFont();

// The template a widget built by QtToolkit was made from; 0 for any other widget.
int TemplateIdOf(const QWidget* widget);
// The widget of the control with that id in a dialog widget built by QtToolkit; nullptr when the
// dialog has no such control.
QWidget* ControlWidget(QWidget* dialog, int controlId);
// Whether a control's text shows whole in its place: on its one line, or wrapped within its
// height (static texts two lines high or more wrap). A list fits when its widest entry does; an
// edit box when a line fits its height; a check box too narrow for any of its text shows only
// its box, and fits when the box does.
bool TextFits(const QWidget& control);

class QtDialogState;

// A DialogToolkit that turns each template into a Qt dialog with real widgets: static texts
// (QLabel), edit boxes (QLineEdit; the multi-line box a QPlainTextEdit), drop-down lists
// (QComboBox), check boxes, push buttons, group boxes and icons, placed by the template's
// dialog units through the dialog font's fitting base units.
//
// It answers exactly as MemoryToolkit does: which operations fit which controls, false (and no
// change) for a control id a dialog lacks or a dialog this toolkit did not build, set operations
// that never run handlers, trailing blanks dropped by setText and blank padding by getText.
// Handlers run when the user presses a button (kReasonPressed), ticks or clears a check box
// (kReasonPressed) or picks a list entry (kReasonSelectionChanged, even the entry already
// selected). A push button without a handler closes its dialog with its id; the close box and
// Escape close it with kCloseBoxResult. Handlers may run further dialogs: modal runs nest.
//
// Texts are bytes: shown as UTF-8 when they are valid UTF-8, else as Latin-1. A text the user
// has not changed reads back as the very bytes that were set; a changed one as UTF-8.
class QtToolkit final : public DialogToolkit {
 public:
  static constexpr int kMaxListEntries = 32767;

  explicit QtToolkit(QFont font = DialogFont());
  ~QtToolkit() override;
  QtToolkit(const QtToolkit&) = delete;
  QtToolkit& operator=(const QtToolkit&) = delete;

  bool initDialog(int templateId, Dialog& dialog) override;
  bool setInteger(Dialog& dialog, int controlId, int value, ValueKind kind) override;
  bool setLogical(Dialog& dialog, int controlId, bool value, ValueKind kind) override;
  bool setText(Dialog& dialog, int controlId, std::string_view text, ValueKind kind) override;
  bool getInteger(Dialog& dialog, int controlId, int& value, ValueKind kind) override;
  bool getLogical(Dialog& dialog, int controlId, bool& value, ValueKind kind) override;
  bool getText(Dialog& dialog, int controlId, std::span<char> text, ValueKind kind) override;
  bool setHandler(Dialog& dialog, int controlId, DialogHandler handler, ValueKind kind) override;
  // Shows the dialog modally, over the dialog running when it was built, and returns the
  // result it was closed with; 0 when it cannot be run (not built here, or already running).
  int runModal(Dialog& dialog) override;
  // Ends the modal run of the dialog; nothing happens when it is not running.
  void closeDialog(Dialog& dialog, int result) override;
  // Frees the dialog. A dialog released while it runs is closed first, with kCloseBoxResult
  // unless it was already closed, and freed when its run ends.
  void releaseDialog(Dialog& dialog) override;

  // Runs just before each dialog's modal run begins, with its widget not yet shown: the
  // desktop program places its own windows beside the dialogs this way. Empty for none.
  void setRunHook(std::function<void(QDialog& dialog)> hook) { runHook_ = std::move(hook); }

  // The widget of a dialog built here, or nullptr.
  QDialog* widgetOf(const Dialog& dialog) const;
  const QFont& font() const { return font_; }
  DialogBaseUnits baseUnits() const { return units_; }

 private:
  QtDialogState* stateOf(const Dialog& dialog) const;

  QFont font_;
  DialogBaseUnits units_;
  // The dialogs running now, innermost last: a dialog built while one runs is shown over it.
  std::vector<QtDialogState*> running_;
  // Dialogs released in the middle of their run, kept until the run ends.
  std::vector<std::unique_ptr<DialogState>> retired_;
  std::function<void(QDialog& dialog)> runHook_;
};

}  // namespace kavit
