#include "ui/result_dialogs.h"

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>

#include "core/fixed_text.h"
#include "core/text.h"
#include "formats/format_registry.h"
#include "core/record_format.h"

namespace kavit {

namespace {

constexpr int kParametersTemplate = 102;
constexpr int kFailureTemplate = 103;
constexpr int kSuccessTemplate = 104;

// A number as a dialog shows it: written with its layout into a text of kNumberTextLength
// characters, of which the first `width` are shown, leading blanks and all.
struct NumberLayout {
  RecordFormat format;
  std::size_t width;
};

constexpr std::size_t kNumberTextLength = 100;

// Each layout parsed once.
struct Layouts {
  NumberLayout angle{RecordFormat("(F8.3)"), 8};
  NumberLayout count{RecordFormat("(I5)"), 5};
  NumberLayout wavelength{RecordFormat("(F7.5)"), 7};
  NumberLayout countLine{RecordFormat("(2X, I5, ' Data converted')"), 50};
};

const Layouts& Layout() {
  static const Layouts layouts;
  return layouts;
}

// The shown part of the number's text; empty if the layout cannot write it.
std::string NumberText(const NumberLayout& number, const WriteItem& value) {
  FixedText<kNumberTextLength> text;
  if (number.format.writeText(text.span(), {value}) != IoOutcome::done) return {};
  return std::string(text.view().substr(0, number.width));
}

void ShowNumber(DialogToolkit& toolkit, Dialog& dialog, int controlId, const NumberLayout& number,
                const WriteItem& value) {
  toolkit.setText(dialog, controlId, NumberText(number, value), ValueKind::text());
}

void RunAndRelease(DialogToolkit& toolkit, Dialog& dialog) {
  toolkit.runModal(dialog);
  toolkit.releaseDialog(dialog);
}

}  // namespace

void ParametersDialogShow(DialogToolkit& toolkit, const PowderPattern& pattern) {
  Dialog dialog;
  if (!toolkit.initDialog(kParametersTemplate, dialog)) return;
  toolkit.setText(dialog, 1012, pattern.title.view(), ValueKind::text());
  ShowNumber(toolkit, dialog, 1016, Layout().angle, pattern.twoThetaStart);
  ShowNumber(toolkit, dialog, 1017, Layout().angle, pattern.twoThetaEnd);
  ShowNumber(toolkit, dialog, 1018, Layout().angle, pattern.twoThetaStep);
  ShowNumber(toolkit, dialog, 1020, Layout().count, pattern.pointCount);
  ShowNumber(toolkit, dialog, 1022, Layout().wavelength, pattern.wavelength1);
  ShowNumber(toolkit, dialog, 1023, Layout().wavelength, pattern.wavelength2);
  ShowNumber(toolkit, dialog, 1024, Layout().wavelength, pattern.intensityRatio);
  RunAndRelease(toolkit, dialog);
}

void FailureDialogShow(DialogToolkit& toolkit, std::string_view message) {
  Dialog dialog;
  if (!toolkit.initDialog(kFailureTemplate, dialog)) return;
  toolkit.setText(dialog, 1020, DropTrailingBlanks(message), ValueKind::text());
  RunAndRelease(toolkit, dialog);
}

void SuccessDialogShow(DialogToolkit& toolkit, const PowderPattern& pattern) {
  Dialog dialog;
  if (!toolkit.initDialog(kSuccessTemplate, dialog)) return;
  ShowNumber(toolkit, dialog, 1021, Layout().countLine, pattern.pointCount);
  // Only the file's own name is shown, not the folders it lies in.
  toolkit.setText(dialog, 1024, DropTrailingBlanks(FileNamePart(pattern.inputPath.view())),
                  ValueKind::text());
  toolkit.setText(dialog, 1025, DropTrailingBlanks(FileNamePart(pattern.outputPath.view())),
                  ValueKind::text());
  RunAndRelease(toolkit, dialog);
}

}  // namespace kavit
