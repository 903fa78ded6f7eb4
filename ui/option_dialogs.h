#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec_questions.h"
#include "core/powder_pattern.h"
#include "core/typed_field.h"
#include "ui/control_ids.h"
#include "ui/dialog_toolkit.h"

namespace kavit {

// The warning shown while the slit conversion is ticked: three pieces of 50, 45 and 55
// characters, blank-filled.
std::string_view SlitWarningText();

// Each question builds its dialog, sets the same initial values every time, runs it, takes the
// values in the controls however it was closed, and releases it. A box whose text is no number
// is refused: the dialog is shown again with that box back at its initial value.

// Sets wavelength1, wavelength2 and intensityRatio; an alpha2 shorter than alpha1 means none.
void WavelengthDialog(DialogToolkit& toolkit, PowderPattern& pattern);

// Sets title and countTime (an empty or zero time becomes one second per step).
XyInputAnswers XyInputDialog(DialogToolkit& toolkit, PowderPattern& pattern);

// True when variable-slit intensities are to be renormalised to fixed slits.
bool SlitConfigurationDialog(DialogToolkit& toolkit);

// Replaces title with the edited text when the title line is to be written.
AsciiOutputAnswers AsciiOutputDialog(DialogToolkit& toolkit, PowderPattern& pattern);

// Asks which of a file's scans to convert, with `proposed` selected when it is one of them:
// the scan chosen (1 to scanCount), or `proposed` when the dialog cannot be shown or no scan is
// selected.
std::int32_t ScanDialog(DialogToolkit& toolkit, std::int32_t scanCount, std::int32_t proposed);
// The same, each scan listed by its entry text ("Scan 2: ..."): as many scans as entries.
std::int32_t ScanDialog(DialogToolkit& toolkit, std::span<const std::string> entries,
                        std::int32_t proposed);

// Asks which columns of a table hold 2-theta, the intensity and its sigma (the sigma list starts
// with "(none)"), with `proposed` selected: the columns chosen, or `proposed` where the dialog
// cannot be shown or a list has no selection.
TableColumns ColumnsDialog(DialogToolkit& toolkit, std::span<const std::string> names,
                           TableColumns proposed);

// The codecs' questions asked in the option dialogs of a toolkit.
class ToolkitQuestions final : public CodecQuestions {
 public:
  explicit ToolkitQuestions(DialogToolkit& toolkit) : toolkit_(toolkit) {}
  void askWavelengths(PowderPattern& pattern) override { WavelengthDialog(toolkit_, pattern); }
  XyInputAnswers askXyInput(PowderPattern& pattern) override {
    return XyInputDialog(toolkit_, pattern);
  }
  bool askSlitConfiguration() override { return SlitConfigurationDialog(toolkit_); }
  AsciiOutputAnswers askAsciiOutput(PowderPattern& pattern) override {
    return AsciiOutputDialog(toolkit_, pattern);
  }
  std::int32_t askScan(std::int32_t scanCount, std::int32_t proposed) override {
    return ScanDialog(toolkit_, scanCount, proposed);
  }
  TableColumns askColumns(std::span<const std::string> names, TableColumns proposed) override {
    return ColumnsDialog(toolkit_, names, proposed);
  }

 private:
  DialogToolkit& toolkit_;
};

}  // namespace kavit
