// The dialog templates 101 to 108 as data: every toolkit builds its dialogs from these tables.
// Positions and sizes are dialog units; texts are the dialogs' own, spelled as the users know them.

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "ui/dialog_template.h"

namespace kavit {

namespace {

constexpr std::string_view kFontName = "MS Sans Serif";
constexpr int kFontPointSize = 8;
constexpr int kOkId = 1;

constexpr ControlTemplate Control(int id, ControlKind kind, std::string_view text,
                                  DialogRect rect) {
  ControlTemplate control;
  control.id = id;
  control.kind = kind;
  control.text = text;
  control.rect = rect;
  return control;
}

constexpr ControlTemplate Button(int id, std::string_view text, DialogRect rect) {
  return Control(id, ControlKind::pushButton, text, rect);
}
constexpr ControlTemplate DisabledButton(int id, std::string_view text, DialogRect rect) {
  ControlTemplate control = Button(id, text, rect);
  control.disabled = true;
  return control;
}
constexpr ControlTemplate OkButton(DialogRect rect) {
  return Control(kOkId, ControlKind::defaultPushButton, "OK", rect);
}
constexpr ControlTemplate Label(int id, std::string_view text, DialogRect rect) {
  return Control(id, ControlKind::label, text, rect);
}
constexpr ControlTemplate SunkenText(int id, std::string_view text, DialogRect rect) {
  return Control(id, ControlKind::sunkenText, text, rect);
}
constexpr ControlTemplate Edit(int id, DialogRect rect) {
  return Control(id, ControlKind::edit, "", rect);
}
constexpr ControlTemplate MultilineEdit(int id, DialogRect rect) {
  return Control(id, ControlKind::multilineEdit, "", rect);
}
constexpr ControlTemplate DropDownList(int id, DialogRect rect) {
  return Control(id, ControlKind::dropDownList, "", rect);
}
constexpr ControlTemplate CheckBox(int id, std::string_view text, DialogRect rect) {
  return Control(id, ControlKind::checkBox, text, rect);
}
constexpr ControlTemplate GroupBox(int id, std::string_view text, DialogRect rect) {
  return Control(id, ControlKind::groupBox, text, rect);
}
// Icons carry no control id; only their place and image id matter.
constexpr ControlTemplate Icon(int iconId, int x, int y) {
  ControlTemplate control = Control(kNoControlId, ControlKind::icon, "", {x, y, 20, 20});
  control.iconId = iconId;
  return control;
}

// 101: the main window.
constexpr std::array kMainControls{
    GroupBox(1000, "Input File", {10, 5, 230, 30}),
    SunkenText(1010, "No file selected", {15, 15, 95, 14}),
    Button(1001, "Select", {111, 15, 40, 14}),
    DropDownList(1002, {160, 16, 73, 75}),
    GroupBox(1005, "Output File", {10, 50, 230, 30}),
    SunkenText(1008, "No file selected", {15, 59, 95, 14}),
    Button(1006, "Select", {111, 59, 40, 14}),
    DropDownList(1007, {160, 60, 73, 75}),
    DisabledButton(1009, "Convert", {29, 100, 50, 15}),
    Button(1004, "Reset", {98, 100, 50, 15}),
    Button(3, "Exit", {167, 100, 50, 14}),
    Icon(133, 226, 126),
    Icon(110, 9, 125),
};

// 102: the scan just read, before it is written.
constexpr std::array kParametersControls{
    Label(1011, "Title on File:", {5, 11, 42, 12}),
    SunkenText(1012, "", {50, 10, 120, 20}),
    Label(1013, "2theta start", {5, 37, 36, 8}),
    Label(1014, "2theta end", {5, 52, 35, 8}),
    Label(1015, "2theta step", {5, 67, 36, 8}),
    SunkenText(1016, "", {50, 35, 36, 13}),
    SunkenText(1017, "", {50, 50, 36, 13}),
    SunkenText(1018, "", {50, 65, 36, 13}),
    Label(1019, "No. steps", {100, 52, 31, 8}),
    SunkenText(1020, "", {135, 50, 35, 13}),
    Label(1021, "Wavelengths", {5, 87, 43, 8}),
    SunkenText(1022, "", {50, 85, 36, 13}),
    SunkenText(1023, "", {90, 85, 36, 13}),
    Label(1025, "Intensity ratio", {5, 103, 42, 8}),
    SunkenText(1024, "", {50, 100, 36, 13}),
    OkButton({120, 115, 50, 14}),
    Icon(115, 146, 82),
};

// 103: a conversion that failed, with its message.
constexpr std::array kFailureControls{
    Label(1020, "", {30, 15, 185, 25}),
    OkButton({85, 50, 50, 14}),
    Icon(116, 5, 18),
    Icon(110, 195, 50),
};

// 104: a conversion that succeeded, with the count and both file names.
constexpr std::array kSuccessControls{
    Label(1021, "", {34, 12, 76, 10}),
    Label(1022, "From", {9, 31, 17, 9}),
    Label(1023, "To", {11, 48, 17, 9}),
    Label(1024, "", {35, 30, 70, 10}),
    Label(1025, "", {35, 48, 70, 10}),
    OkButton({48, 70, 50, 14}),
    Icon(114, 5, 7),
    Icon(110, 5, 65),
};

// 105: the wavelengths of formats that carry none.
constexpr std::array kWavelengthControls{
    OkButton({70, 85, 50, 14}),
    Label(1026, "Please input the following information:", {28, 15, 151, 9}),
    Label(1027, "Wavelength alpha1:", {35, 33, 66, 8}),
    Label(1028, "Wavelength alpha2:", {35, 48, 65, 8}),
    Edit(1029, {105, 30, 40, 13}),
    Edit(1030, {105, 45, 40, 13}),
    Label(1031, "Intensity ratio alpha2/alpha1 | Input 0 if no alpha2", {10, 60, 92, 20}),
    Edit(1032, {105, 60, 40, 13}),
    Icon(139, 5, 10),
};

// 106: what an x-y file does not say about itself.
constexpr std::array kXyInputControls{
    OkButton({66, 106, 50, 14}),
    Label(1030, "Please input the following information to enable the program to read the file",
          {27, 9, 120, 18}),
    Label(1031, "Title on File:", {5, 32, 42, 12}),
    Label(1033, "Count time/step (secs):", {6, 57, 74, 12}),
    Edit(1034, {50, 31, 115, 20}),
    Edit(1035, {96, 56, 29, 12}),
    Label(1036, "Number of header lines to skip:", {5, 74, 100, 10}),
    Edit(1037, {105, 73, 20, 11}),
    // The box is too narrow for its own text; 1039 beside it is its visible label.
    CheckBox(1038, "Check1", {5, 91, 10, 10}),
    Label(1039, "Read sigma(I)", {20, 91, 47, 10}),
    Icon(139, 5, 6),
};

// 107: variable-slit data renormalised for a program that assumes fixed slits.
constexpr std::array kSlitControls{
    OkButton({92, 95, 50, 14}),
    Label(1039,
          "GSAS assumes data has been collected with a set of fixed slits. If the data was "
          "collected with variable aperture slits, check the box and this program will perform an "
          "appropriate renormalisation of the intensities.",
          {35, 5, 175, 35}),
    CheckBox(1040, "Perform intensity conversion", {10, 45, 135, 10}),
    Label(1041, "", {35, 60, 175, 25}),
    Icon(139, 8, 10),
};

// 108: title line and sigma column of an x-y file being written.
constexpr std::array kAsciiOutputControls{
    OkButton({85, 75, 50, 14}),
    CheckBox(1042, "Write title onto file:", {5, 36, 70, 10}),
    MultilineEdit(1043, {80, 35, 125, 12}),
    CheckBox(1044, "Write sigma(I) into file", {5, 55, 80, 10}),
    Icon(113, 5, 5),
    Label(1045, "You can choose here what to write onto the ascii file you are creating.",
          {35, 6, 140, 20}),
};

struct Frame {
  bool systemMenu = false;
  bool minimiseBox = false;
  bool systemModal = false;
};

constexpr Frame kMainFrame{.systemMenu = true, .minimiseBox = true, .systemModal = false};
constexpr Frame kSystemModalFrame{.systemMenu = false, .minimiseBox = false, .systemModal = true};
constexpr Frame kCloseBoxFrame{.systemMenu = true, .minimiseBox = false, .systemModal = false};

constexpr DialogTemplate Template(int id, std::string_view caption, int width, int height,
                                  Frame frame, std::span<const ControlTemplate> controls) {
  DialogTemplate dialog;
  dialog.id = id;
  dialog.caption = caption;
  dialog.width = width;
  dialog.height = height;
  dialog.fontName = kFontName;
  dialog.fontPointSize = kFontPointSize;
  dialog.systemMenu = frame.systemMenu;
  dialog.minimiseBox = frame.minimiseBox;
  dialog.systemModal = frame.systemModal;
  dialog.controls = controls;
  return dialog;
}

constexpr std::array kTemplates{
    Template(101, "KAVIT 2.10   Powder Data File Convertor", 257, 156, kMainFrame, kMainControls),
    Template(102, "KAVIT 2.10: Dataset parameters", 186, 141, kSystemModalFrame,
             kParametersControls),
    Template(103, "KAVIT 2.10: Conversion Failed", 222, 76, kCloseBoxFrame, kFailureControls),
    Template(104, "KAVIT 2.10: Successful Conversion", 142, 95, kCloseBoxFrame, kSuccessControls),
    Template(105, "KAVIT 2.10: Wavelength info", 186, 111, kCloseBoxFrame, kWavelengthControls),
    Template(106, "KAVIT 2.10: X-Y ascii file input", 186, 126, kCloseBoxFrame, kXyInputControls),
    Template(107, "KAVIT 2.10: Slit configuration", 222, 117, kCloseBoxFrame, kSlitControls),
    Template(108, "KAVIT 2.10: Format Ascii output file", 217, 95, kCloseBoxFrame,
             kAsciiOutputControls),
};

static_assert(std::is_sorted(kTemplates.begin(), kTemplates.end(),
                             [](const DialogTemplate& a, const DialogTemplate& b) {
                               return a.id < b.id;
                             }));

}  // namespace

const DialogTemplate* FindDialogTemplate(int templateId) {
  const auto found =
      std::find_if(kTemplates.begin(), kTemplates.end(),
                   [templateId](const DialogTemplate& t) { return t.id == templateId; });
  return found == kTemplates.end() ? nullptr : &*found;
}

std::span<const DialogTemplate> AllDialogTemplates() { return kTemplates; }

}  // namespace kavit
