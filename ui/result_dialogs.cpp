/*
 * Turns a scan, a selection or a message into texts and shows them in modal dialogs. The three
 * public functions differ only in template and control/text pairs; the shared helper Show does all
 * the toolkit work. No state is kept between calls, and nothing is reported back to the caller.
 */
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

// Builds the dialog, shows each text in its control, runs it until it closes and releases it.
void Show(DialogToolkit& toolkit, int templateId,
          std::initializer_list<std::pair<int, std::string_view>> texts) {
  Dialog dialog;
  // A failed build returns before any other toolkit call, so releaseDialog runs only for a dialog
  // that was built.
  if (!toolkit.initDialog(templateId, dialog)) return;
  // Texts go in before runModal, which holds control until the dialog closes.
  for (const auto& [controlId, text] : texts) {
    toolkit.setText(dialog, controlId, text, ValueKind::text());
  }
  toolkit.runModal(dialog);
  toolkit.releaseDialog(dialog);
}

}  // namespace

// Only the file's own name is shown, not the folders it lies in.
SuccessTexts SuccessTextsOf(const PowderPattern& pattern, const Selection& selection) {
  // The names are copied into strings, so the result does not depend on the selection's buffers
  // afterwards.
  return {.countLine = ConvertedCountLine(pattern.pointCount),
          .inputName = std::string(DropTrailingBlanks(FileNamePart(selection.inputPath.view()))),
          .outputName = std::string(DropTrailingBlanks(FileNamePart(selection.outputPath.view())))};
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

void SuccessDialogShow(DialogToolkit& toolkit, const PowderPattern& pattern,
                       const Selection& selection) {
  using namespace success_dialog;
  // Show receives only string views, so this local must own the strings until Show returns.
  const SuccessTexts texts = SuccessTextsOf(pattern, selection);
  Show(toolkit, kTemplate,
       {{kCountLine, texts.countLine},
        {kInputName, texts.inputName},
        {kOutputName, texts.outputName}});
}

}  // namespace kavit
