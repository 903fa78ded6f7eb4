#pragma once

#include <string>
#include <string_view>

#include "core/parameter_texts.h"
#include "core/powder_pattern.h"
#include "core/session.h"
#include "ui/dialog_toolkit.h"

namespace kavit {

// The texts of the success dialog: the count line and the file names of both paths.
struct SuccessTexts {
  std::string countLine;
  std::string inputName;
  std::string outputName;
};
SuccessTexts SuccessTextsOf(const PowderPattern& pattern, const Selection& selection);

// Each of these builds its dialog, fills it, runs it until the user closes it and releases it.
// None changes any data; when the dialog cannot be built, nothing is shown.

// The scan just read: title, 2-theta range and step, point count, wavelengths and ratio.
void ParametersDialogShow(DialogToolkit& toolkit, const PowderPattern& pattern);

// Why a conversion failed, or a file could not be opened; trailing blanks are not shown.
void FailureDialogShow(DialogToolkit& toolkit, std::string_view message);

// The number of points converted and the names of both files.
void SuccessDialogShow(DialogToolkit& toolkit, const PowderPattern& pattern,
                       const Selection& selection);

}  // namespace kavit
