#include "ui/result_dialogs.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/fixed_text.h"
#include "core/format_info.h"
#include "core/record_format.h"
#include "core/text.h"
#include "ui/control_ids.h"

namespace kavit {

namespace {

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

// The shown part of the number's text, without trailing blanks; empty if the layout cannot
// write it.
std::string NumberText(const NumberLayout& number, const WriteItem& value) {
  FixedText<kNumberTextLength> text;
  if (number.format.writeText(text.span(), {value}) != IoOutcome::done) return {};
  return std::string(DropTrailingBlanks(text.view().substr(0, number.width)));
}

// Builds the dialog, shows each text in its control, runs it until it closes and releases it.
void Show(DialogToolkit& toolkit, int templateId,
          std::initializer_list<std::pair<int, std::string_view>> texts) {
  Dialog dialog;
  if (!toolkit.initDialog(templateId, dialog)) return;
  for (const auto& [controlId, text] : texts) {
    toolkit.setText(dialog, controlId, text, ValueKind::text());
  }
  toolkit.runModal(dialog);
  toolkit.releaseDialog(dialog);
}

}  // namespace

ParametersTexts ParametersTextsOf(const PowderPattern& pattern) {
  const Layouts& layout = Layout();
  return {.title = std::string(pattern.title.trimmed()),
          .twoThetaStart = NumberText(layout.angle, pattern.twoThetaStart),
          .twoThetaEnd = NumberText(layout.angle, pattern.twoThetaEnd),
          .twoThetaStep = NumberText(layout.angle, pattern.twoThetaStep),
          .pointCount = NumberText(layout.count, pattern.pointCount),
          .wavelength1 = NumberText(layout.wavelength, pattern.wavelength1),
          .wavelength2 = NumberText(layout.wavelength, pattern.wavelength2),
          .intensityRatio = NumberText(layout.wavelength, pattern.intensityRatio)};
}

// Only the file's own name is shown, not the folders it lies in.
SuccessTexts SuccessTextsOf(const PowderPattern& pattern) {
  return {.countLine = NumberText(Layout().countLine, pattern.pointCount),
          .inputName = std::string(DropTrailingBlanks(FileNamePart(pattern.inputPath.view()))),
          .outputName = std::string(DropTrailingBlanks(FileNamePart(pattern.outputPath.view())))};
}

void ParametersDialogShow(DialogToolkit& toolkit, const PowderPattern& pattern) {
  using namespace parameters_dialog;
  const ParametersTexts texts = ParametersTextsOf(pattern);
  Show(toolkit, kTemplate,
       {{kTitle, texts.title},
        {kStart, texts.twoThetaStart},
        {kEnd, texts.twoThetaEnd},
        {kStep, texts.twoThetaStep},
        {kPointCount, texts.pointCount},
        {kWavelength1, texts.wavelength1},
        {kWavelength2, texts.wavelength2},
        {kRatio, texts.intensityRatio}});
}

void FailureDialogShow(DialogToolkit& toolkit, std::string_view message) {
  Show(toolkit, failure_dialog::kTemplate,
       {{failure_dialog::kMessage, DropTrailingBlanks(message)}});
}

void SuccessDialogShow(DialogToolkit& toolkit, const PowderPattern& pattern) {
  using namespace success_dialog;
  const SuccessTexts texts = SuccessTextsOf(pattern);
  Show(toolkit, kTemplate,
       {{kCountLine, texts.countLine},
        {kInputName, texts.inputName},
        {kOutputName, texts.outputName}});
}

}  // namespace kavit
