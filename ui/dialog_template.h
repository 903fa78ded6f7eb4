#pragma once

#include <span>
#include <string_view>

namespace kavit {

enum class ControlKind {
  pushButton,
  defaultPushButton,
  label,          // plain static text
  sunkenText,     // static text with a sunken border
  edit,           // one-line edit box with a border, scrolling horizontally
  multilineEdit,
  dropDownList,   // with a vertical scroll bar
  checkBox,       // automatic check box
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

// The template with that id, or nullptr.
const DialogTemplate* FindDialogTemplate(int templateId);
// Every template, in id order.
std::span<const DialogTemplate> AllDialogTemplates();

}  // namespace kavit
