// The dialog templates 101 to 108 and 120 as data: every toolkit builds its dialogs from these
// tables. Positions and sizes are dialog units; texts are the dialogs' own, spelled as the users
// know them.

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "ui/control_ids.h"
#include "ui/dialog_template.h"

namespace kavit {

namespace {

// Template puts this font and size into each dialog. Dialog units are fractions of the font's
// character size, so another font or size would rescale every rectangle below.
constexpr std::string_view kFontName = "MS Sans Serif";
constexpr int kFontPointSize = 8;

// Sets what all kinds of control share and leaves the other fields at their defaults.
// DisabledButton and Icon change one more field on the result. All of it is constexpr so that the
// tables are built by the compiler.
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
// A button that starts greyed. Only Convert in the main window uses it, so the program has to
// enable that button before it can be pressed.
constexpr ControlTemplate DisabledButton(int id, std::string_view text, DialogRect rect) {
  ControlTemplate control = Button(id, text, rect);
  control.disabled = true;
  return control;
}
// The default button is the one the Enter key presses. Id and text are fixed here, so a caller
// gives nothing but its place.
constexpr ControlTemplate OkButton(DialogRect rect) {
  return Control(kOkButton, ControlKind::defaultPushButton, "OK", rect);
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
// As in Windows templates, the height counts the opened list as well as the closed box, hence 75
// or 80 units where the closed box takes a single line.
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
  // Every icon is 20 by 20 units. Since they share kNoControlId, FindControlTemplate does not find
  // them; code that needs one walks through the controls and looks at `iconId`.
  ControlTemplate control = Control(kNoControlId, ControlKind::icon, "", {x, y, 20, 20});
  control.iconId = iconId;
  return control;
}

}  // namespace

// The controls of each template, in their dialog's namespace beside their ids.

// 101: the main window.
namespace main_dialog {
namespace {
// The array's length is left to the compiler, so a control is added without changing a count. The
// file rows sit inside their groups: the input group covers y 5 to 35 and the output group 50 to
// 80. The icons end at y 146 in a window 156 high.
constexpr std::array kControls{
    GroupBox(kInputGroup, "Input File", {10, 5, 230, 30}),
    SunkenText(kInputLabel, "No file selected", {15, 15, 95, 14}),
    Button(kInputSelect, "Select", {111, 15, 40, 14}),
    DropDownList(kInputList, {160, 16, 73, 75}),
    GroupBox(kOutputGroup, "Output File", {10, 50, 230, 30}),
    SunkenText(kOutputLabel, "No file selected", {15, 59, 95, 14}),
    Button(kOutputSelect, "Select", {111, 59, 40, 14}),
    DropDownList(kOutputList, {160, 60, 73, 75}),
    DisabledButton(kConvert, "Convert", {29, 100, 50, 15}),
    Button(kReset, "Reset", {98, 100, 50, 15}),
    Button(kExit, "Exit", {167, 100, 50, 14}),
    Icon(dialog_icon::kConversion, 226, 126),
    Icon(dialog_icon::kEmblem, 9, 125),
};
}  // namespace
}  // namespace main_dialog

// 102: the scan just read, before it is written.
namespace parameters_dialog {
namespace {
// The values are sunken texts, so nothing can be edited here. They are empty in the table and
// carry ids by which they can be filled. The 2theta labels start 2 units below their boxes, 37
// against 35, to bring both texts to one height.
constexpr std::array kControls{
    Label(kTitleLabel, "Title on File:", {5, 11, 42, 12}),
    SunkenText(kTitle, "", {50, 10, 120, 20}),
    Label(kStartLabel, "2theta start", {5, 37, 36, 8}),
    Label(kEndLabel, "2theta end", {5, 52, 35, 8}),
    Label(kStepLabel, "2theta step", {5, 67, 36, 8}),
    SunkenText(kStart, "", {50, 35, 36, 13}),
    SunkenText(kEnd, "", {50, 50, 36, 13}),
    SunkenText(kStep, "", {50, 65, 36, 13}),
    Label(kPointCountLabel, "No. steps", {100, 52, 31, 8}),
    SunkenText(kPointCount, "", {135, 50, 35, 13}),
    Label(kWavelengthsLabel, "Wavelengths", {5, 87, 43, 8}),
    SunkenText(kWavelength1, "", {50, 85, 36, 13}),
    SunkenText(kWavelength2, "", {90, 85, 36, 13}),
    Label(kRatioLabel, "Intensity ratio", {5, 103, 42, 8}),
    SunkenText(kRatio, "", {50, 100, 36, 13}),
    OkButton({120, 115, 50, 14}),
    Icon(dialog_icon::kParameters, 146, 82),
};
}  // namespace
}  // namespace parameters_dialog

// 103: a conversion that failed, with its message.
namespace failure_dialog {
namespace {
// The message label is empty in the table. A text line is 8 dialog units high, so its 25 units
// leave room for three lines, and it ends at y 40, above the OK button at 50.
constexpr std::array kControls{
    Label(kMessage, "", {30, 15, 185, 25}),
    OkButton({85, 50, 50, 14}),
    Icon(dialog_icon::kFailure, 5, 18),
    Icon(dialog_icon::kEmblem, 195, 50),
};
}  // namespace
}  // namespace failure_dialog

// 104: a conversion that succeeded, with the count and both file names.
namespace success_dialog {
namespace {
// Two entries stand on each source line, but the array is one sequence read left to right. The
// count and both names are empty labels with ids of their own, while "From" and "To" keep their
// texts.
constexpr std::array kControls{
    Label(kCountLine, "", {34, 12, 76, 10}),  Label(kFromLabel, "From", {9, 31, 17, 9}),
    Label(kToLabel, "To", {11, 48, 17, 9}),   Label(kInputName, "", {35, 30, 70, 10}),
    Label(kOutputName, "", {35, 48, 70, 10}), OkButton({48, 70, 50, 14}),
    Icon(dialog_icon::kSuccess, 5, 7),        Icon(dialog_icon::kEmblem, 5, 65),
};
}  // namespace
}  // namespace success_dialog

// 105: the wavelengths of formats that carry none.
namespace wavelength_dialog {
namespace {
// From this table on the OK button comes first, although it stands at the bottom of the dialog:
// place on the screen comes from the rectangle alone. The ratio label ends at x 102, just before
// the edit at 105, so a longer text needs more height, not width.
constexpr std::array kControls{
    OkButton({70, 85, 50, 14}),
    Label(kPrompt, "Please input the following information:", {28, 15, 151, 9}),
    Label(kAlpha1Label, "Wavelength alpha1:", {35, 33, 66, 8}),
    Label(kAlpha2Label, "Wavelength alpha2:", {35, 48, 65, 8}),
    Edit(kAlpha1, {105, 30, 40, 13}),
    Edit(kAlpha2, {105, 45, 40, 13}),
    Label(kRatioLabel, "Intensity ratio alpha2/alpha1 | Input 0 if no alpha2", {10, 60, 92, 20}),
    Edit(kRatio, {105, 60, 40, 13}),
    Icon(dialog_icon::kQuestion, 5, 10),
};
}  // namespace
}  // namespace wavelength_dialog

// 106: what an x-y file does not say about itself.
namespace xy_input_dialog {
namespace {
// kTitle and kTitleLabel are this dialog's own ids; other dialogs use the same names for theirs,
// and the namespaces keep them apart. Code that types into a box therefore has to name the dialog
// as well.
constexpr std::array kControls{
    OkButton({66, 106, 50, 14}),
    Label(kPrompt, "Please input the following information to enable the program to read the file",
          {27, 9, 120, 18}),
    Label(kTitleLabel, "Title on File:", {5, 32, 42, 12}),
    Label(kCountTimeLabel, "Count time/step (secs):", {6, 57, 74, 12}),
    Edit(kTitle, {50, 31, 115, 20}),
    Edit(kCountTime, {96, 56, 29, 12}),
    Label(kHeaderLinesLabel, "Number of header lines to skip:", {5, 74, 100, 10}),
    Edit(kHeaderLines, {105, 73, 20, 11}),
    // The box is too narrow for its own text; the label beside it is what the user reads.
    CheckBox(kReadSigma, "Check1", {5, 91, 10, 10}),
    Label(kReadSigmaLabel, "Read sigma(I)", {20, 91, 47, 10}),
    Icon(dialog_icon::kQuestion, 5, 6),
};
}  // namespace
}  // namespace xy_input_dialog

// 107: variable-slit data renormalised for a program that assumes fixed slits.
namespace slit_dialog {
namespace {
// The pieces of the explanation are joined by the compiler, so each but the last has to end in a
// blank. The warning is empty in the table and keeps y 60 to 85 free for its text, above the OK
// button at 95.
constexpr std::array kControls{
    OkButton({92, 95, 50, 14}),
    Label(kExplanation,
          "GSAS assumes data has been collected with a set of fixed slits. If the data was "
          "collected with variable aperture slits, check the box and this program will perform "
          "an appropriate renormalisation of the intensities.",
          {35, 5, 175, 35}),
    CheckBox(kRenormalise, "Perform intensity conversion", {10, 45, 135, 10}),
    Label(kWarning, "", {35, 60, 175, 25}),
    Icon(dialog_icon::kQuestion, 8, 10),
};
}  // namespace
}  // namespace slit_dialog

// 108: title line and sigma column of an x-y file being written.
namespace ascii_output_dialog {
namespace {
// The title box starts at x 80, right of the check box that ends at 75, so the check box's text
// serves as its label too.
constexpr std::array kControls{
    OkButton({85, 75, 50, 14}),
    CheckBox(kWriteTitle, "Write title onto file:", {5, 36, 70, 10}),
    MultilineEdit(kTitle, {80, 35, 125, 12}),
    CheckBox(kWriteSigma, "Write sigma(I) into file", {5, 55, 80, 10}),
    Icon(dialog_icon::kAsciiOutput, 5, 5),
    Label(kExplanation, "You can choose here what to write onto the ascii file you are creating.",
          {35, 6, 140, 20}),
};
}  // namespace
}  // namespace ascii_output_dialog

// 120: which scan of a file that holds several (XRDML, RAS, RASX, BRML, Bruker RAW ranges).
namespace scan_dialog {
namespace {
// The list reaches from y 32 to 112, past the dialog's height of 80. Only the opened list needs
// that room; closed, it leaves the OK button at 58 free.
constexpr std::array kControls{
    OkButton({68, 58, 50, 14}),
    Label(kExplanation,
          "This file holds several scans. Choose the one to convert:", {35, 8, 145, 20}),
    DropDownList(kScanList, {35, 32, 80, 80}),
    Icon(dialog_icon::kQuestion, 8, 8),
};
}  // namespace
}  // namespace scan_dialog

// 121: which columns of a table of named columns hold 2-theta, the intensity and its sigma.
namespace columns_dialog {
namespace {
// The three rows are 20 units apart, with lists at 32, 52 and 72 and each label 2 lower. A fourth
// row would mean moving the OK button at 98 and raising the height of 120 in kTemplates.
constexpr std::array kControls{
    OkButton({68, 98, 50, 14}),
    Label(kExplanation, "Choose the columns of the table to convert:", {35, 8, 145, 20}),
    Label(kTwoThetaLabel, "2theta:", {35, 34, 40, 10}),
    DropDownList(kTwoThetaList, {80, 32, 95, 80}),
    Label(kIntensityLabel, "Intensity:", {35, 54, 40, 10}),
    DropDownList(kIntensityList, {80, 52, 95, 80}),
    Label(kSigmaLabel, "Sigma(I):", {35, 74, 40, 10}),
    DropDownList(kSigmaList, {80, 72, 95, 80}),
    Icon(dialog_icon::kQuestion, 8, 8),
};
}  // namespace
}  // namespace columns_dialog

namespace {

// Naming the flags here spares each Template call three bare bools in a row, where two could be
// swapped without an error.
struct Frame {
  bool systemMenu = false;
  bool minimiseBox = false;
  bool systemModal = false;
};

constexpr Frame kMainFrame{.systemMenu = true, .minimiseBox = true, .systemModal = false};
// Used for the dataset parameters alone. Without a system menu there is no close box, so the OK
// button is the control that ends the dialog.
constexpr Frame kSystemModalFrame{.systemMenu = false, .minimiseBox = false, .systemModal = true};
// Shared by the eight dialogs other than the main window and the parameters. Each can be closed
// without pressing OK, so a question may end unanswered.
constexpr Frame kCloseBoxFrame{.systemMenu = true, .minimiseBox = false, .systemModal = false};

// The span lets tables of different lengths share one parameter type. It does not own the
// controls, so it has to be given arrays that last as long as the program, as the kControls do.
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

// Has to follow the control tables, which it names. A new dialog goes in at the place its id gives
// it. The program's name and version are spelled out in each of the ten captions, so they change
// together.
constexpr std::array kTemplates{
    Template(main_dialog::kTemplate, "KAVIT 2.10   Powder Data File Convertor", 257, 156,
             kMainFrame, main_dialog::kControls),
    Template(parameters_dialog::kTemplate, "KAVIT 2.10: Dataset parameters", 186, 141,
             kSystemModalFrame, parameters_dialog::kControls),
    Template(failure_dialog::kTemplate, "KAVIT 2.10: Conversion Failed", 222, 76, kCloseBoxFrame,
             failure_dialog::kControls),
    Template(success_dialog::kTemplate, "KAVIT 2.10: Successful Conversion", 142, 95,
             kCloseBoxFrame, success_dialog::kControls),
    Template(wavelength_dialog::kTemplate, "KAVIT 2.10: Wavelength info", 186, 111, kCloseBoxFrame,
             wavelength_dialog::kControls),
    Template(xy_input_dialog::kTemplate, "KAVIT 2.10: X-Y ascii file input", 186, 126,
             kCloseBoxFrame, xy_input_dialog::kControls),
    Template(slit_dialog::kTemplate, "KAVIT 2.10: Slit configuration", 222, 117, kCloseBoxFrame,
             slit_dialog::kControls),
    Template(ascii_output_dialog::kTemplate, "KAVIT 2.10: Format Ascii output file", 217, 95,
             kCloseBoxFrame, ascii_output_dialog::kControls),
    Template(scan_dialog::kTemplate, "KAVIT 2.10: Scan to convert", 186, 80, kCloseBoxFrame,
             scan_dialog::kControls),
    Template(columns_dialog::kTemplate, "KAVIT 2.10: Table columns", 186, 120, kCloseBoxFrame,
             columns_dialog::kControls),
};

// Evaluated by the compiler, so an entry out of order stops the build. Equal ids pass this test,
// and FindDialogTemplate would then return the first of them.
static_assert(std::is_sorted(kTemplates.begin(), kTemplates.end(),
                             [](const DialogTemplate& a, const DialogTemplate& b) {
                               return a.id < b.id;
                             }));

}  // namespace

// Searches from the front and gives null for an unknown id. The pointer goes into the static
// table, so it stays valid for the whole run and must not be deleted.
const DialogTemplate* FindDialogTemplate(int templateId) {
  const auto found =
      std::find_if(kTemplates.begin(), kTemplates.end(),
                   [templateId](const DialogTemplate& t) { return t.id == templateId; });
  return found == kTemplates.end() ? nullptr : &*found;
}

// A view of the static table in ascending order of id, valid for the whole run.
std::span<const DialogTemplate> AllDialogTemplates() { return kTemplates; }

const ControlTemplate* FindControlTemplate(const DialogTemplate& dialog, int controlId) {
  // All icons carry this id, so without the test a search for it would return the dialog's first
  // icon as though it had been asked for.
  if (controlId == kNoControlId) return nullptr;
  const auto found =
      std::find_if(dialog.controls.begin(), dialog.controls.end(),
                   [controlId](const ControlTemplate& c) { return c.id == controlId; });
  return found == dialog.controls.end() ? nullptr : &*found;
}

}  // namespace kavit
