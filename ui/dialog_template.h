#pragma once

#include <span>
#include <string_view>

#include "core/text.h"

namespace kavit {

enum class ControlKind {
  pushButton,
  defaultPushButton,
  label,       // plain static text
  sunkenText,  // static text with a sunken border
  edit,        // one-line edit box with a border, scrolling horizontally
  multilineEdit,
  dropDownList,  // with a vertical scroll bar
  checkBox,      // automatic check box
  groupBox,
  icon,
};

// Positions and sizes in dialog units.
struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What a control is for, the same in every toolkit: which hold a text, which the user types
// into, which run a handler.
constexpr bool IsButton(ControlKind kind) {
  return kind == ControlKind::pushButton || kind == ControlKind::defaultPushButton;
}
constexpr bool IsEdit(ControlKind kind) {
  return kind == ControlKind::edit || kind == ControlKind::multilineEdit;
}
constexpr bool HoldsText(ControlKind kind) {
  return kind != ControlKind::dropDownList && kind != ControlKind::icon;
}
constexpr bool TakesHandler(ControlKind kind) {
  return IsButton(kind) || kind == ControlKind::dropDownList || kind == ControlKind::checkBox;
}

inline constexpr int kNoControlId = -1;

struct ControlTemplate {
  int id = kNoControlId;
  ControlKind kind = ControlKind::label;
  std::string_view text;
  DialogRect rect;
  bool disabled = false;
  int iconId = 0;  // for icons
};

struct DialogTemplate {
  int id = 0;
  std::string_view caption;
  int width = 0;
  int height = 0;
  std::string_view fontName;
  int fontPointSize = 0;
  bool systemMenu = false;
  bool minimiseBox = false;
  bool systemModal = false;
  std::span<const ControlTemplate> controls;
};

// The text a control opens with: the template's, without trailing blanks; edit boxes open empty.
constexpr std::string_view InitialText(const ControlTemplate& control) {
  return HoldsText(control.kind) && !IsEdit(control.kind) ? DropTrailingBlanks(control.text)
                                                          : std::string_view();
}

// The template with that id, or nullptr.
const DialogTemplate* FindDialogTemplate(int templateId);
// Every template, in id order.
std::span<const DialogTemplate> AllDialogTemplates();
// The control of the template with that id, or nullptr; icons, which carry no id, are not found.
const ControlTemplate* FindControlTemplate(const DialogTemplate& dialog, int controlId);

}  // namespace kavit
