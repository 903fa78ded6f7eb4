/*
 * Puts the converter's questions to the user through a DialogToolkit and turns the contents of the
 * controls into answers. Each dialog is built, given its initial values, run, read and only then
 * released, since the answers are held by its controls until that point. The result of runModal is
 * not used. Dialogs with number boxes share a loop that shows them again until all their boxes
 * convert; the others run once. Where a dialog cannot be built, built-in defaults or the caller's
 * proposal take its place.
 */
#include "ui/option_dialogs.h"

#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/fixed_text.h"
#include "core/record_format.h"

namespace kavit {

namespace {

// A box's text, blank-filled to the length the typed numbers are read from.
FixedText<kTypedTextLength> BoxText(DialogToolkit& toolkit, Dialog& dialog, int id) {
  FixedText<kTypedTextLength> text;
  toolkit.getText(dialog, id, text.span(), ValueKind::text());
  return text;
}

// A number box: its id, its initial text, how it is read and where the value goes.
struct NumberBox {
  int id;
  // Has to stay valid through the whole loop, because a refused box is given this text again; the
  // callers here pass string literals.
  std::string_view initial;
  std::string_view layout;
  // Exactly one of the two targets is set. The loop tests real first and writes through integer
  // without a test when real is null.
  float* real = nullptr;
  std::int32_t* integer = nullptr;
};

// Runs the dialog until every number box converts; a box that does not is set back to its
// initial text before the dialog is shown again.
void RunUntilNumbersConvert(DialogToolkit& toolkit, Dialog& dialog, std::span<NumberBox> boxes) {
  // Done once, outside the loop, so that boxes which converted keep what was typed when the dialog
  // comes back for the sake of another box.
  for (const NumberBox& box : boxes)
    toolkit.setText(dialog, box.id, box.initial, ValueKind::text());
  // Closing the dialog does not leave this loop, so each initial text has to convert by itself,
  // the empty one included; otherwise an untouched dialog would come back without end.
  for (;;) {
    toolkit.runModal(dialog);
    bool allConverted = true;
    // A pass goes through all boxes even after a refusal, so every bad box is reset before the
    // next showing. Targets of good boxes are written in each pass; the values of the last pass
    // stand.
    for (NumberBox& box : boxes) {
      const auto text = BoxText(toolkit, dialog, box.id);
      bool converted = false;
      if (box.real != nullptr) {
        const auto value = ReadTypedReal(text.view(), box.layout);
        if (value) *box.real = *value;
        converted = value.has_value();
      } else {
        const auto value = ReadTypedInteger(text.view(), box.layout);
        if (value) *box.integer = *value;
        converted = value.has_value();
      }
      if (!converted) {
        toolkit.setText(dialog, box.id, box.initial, ValueKind::text());
        allConverted = false;
      }
    }
    if (allConverted) return;
  }
}

// Starts from false, so a box whose state the toolkit does not deliver counts as not ticked.
bool Ticked(DialogToolkit& toolkit, Dialog& dialog, int id) {
  bool ticked = false;
  toolkit.getLogical(dialog, id, ticked, ValueKind::standard());
  return ticked;
}

void ReadTitle(DialogToolkit& toolkit, Dialog& dialog, int id, PowderPattern& pattern) {
  pattern.title = ReadTypedTitle(BoxText(toolkit, dialog, id).view());
}

}  // namespace

std::string_view SlitWarningText() {
  // Built on the first call and kept for the rest of the program, so the returned view stays
  // valid. The padding also separates the words where two pieces meet: the first has 48 characters
  // and gets two blanks before "counting".
  static const std::string text = [] {
    std::string pieces;
    const auto add = [&pieces](std::string_view piece, std::size_t width) {
      std::string padded(piece);
      padded.resize(width, ' ');
      pieces += padded;
    };
    add("Warning: this renormalisation may invalidate the", 50);
    add("counting statistics of your data. Assess all", 45);
    add("statistical measures of fit within GSAS with care!", 55);
    return pieces;
  }();
  return text;
}

void WavelengthDialog(DialogToolkit& toolkit, PowderPattern& pattern) {
  using namespace wavelength_dialog;
  // These values stand when the dialog cannot be built. They repeat the initial texts of the boxes
  // below, so a change to one belongs in the other.
  float alpha1 = 1.5405F;
  float alpha2 = 1.5443F;
  float ratio = 0.5F;
  Dialog dialog;
  if (toolkit.initDialog(kTemplate, dialog)) {
    std::array<NumberBox, 3> boxes{{{kAlpha1, "1.5405", kWavelengthLayout, &alpha1},
                                    {kAlpha2, "1.5443", kWavelengthLayout, &alpha2},
                                    {kRatio, "0.5", kWavelengthLayout, &ratio}}};
    RunUntilNumbersConvert(toolkit, dialog, boxes);
    toolkit.releaseDialog(dialog);
  }
  pattern.wavelength1 = alpha1;
  pattern.wavelength2 = alpha2;
  pattern.intensityRatio = ratio;
  // A second wavelength shorter than the first means that there is none.
  if (pattern.wavelength2 < pattern.wavelength1) {
    // An alpha2 typed as 0 ends here as well: 0 is below 1.5405, so the ratio is dropped with it.
    // Two equal wavelengths do not, and keep their ratio.
    pattern.wavelength2 = 0;
    pattern.intensityRatio = 0;
  }
}

XyInputAnswers XyInputDialog(DialogToolkit& toolkit, PowderPattern& pattern) {
  using namespace xy_input_dialog;
  XyInputAnswers answers;
  // Zero stands for no time given, also when the dialog cannot be built. The test at the end takes
  // everything below 0.001 this way: 0.0005 becomes 1, while 0.5 is kept.
  float countTime = 0;
  Dialog dialog;
  if (toolkit.initDialog(kTemplate, dialog)) {
    toolkit.setText(dialog, kTitle, pattern.title.view(), ValueKind::text());
    toolkit.setLogical(dialog, kReadSigma, false, ValueKind::standard());
    // The count-time box opens empty; the header-line box with 0.
    std::array<NumberBox, 2> boxes{
        {{kHeaderLines, "0", kHeaderLinesLayout, nullptr, &answers.headerLineCount},
         {kCountTime, "", kCountTimeLayout, &countTime}}};
    RunUntilNumbersConvert(toolkit, dialog, boxes);
    ReadTitle(toolkit, dialog, kTitle, pattern);
    answers.readSigma = Ticked(toolkit, dialog, kReadSigma);
    toolkit.releaseDialog(dialog);
  }
  // An empty or zero counting time becomes one second per step.
  pattern.countTime = countTime < 0.001F ? 1.0F : countTime;
  return answers;
}

bool SlitConfigurationDialog(DialogToolkit& toolkit) {
  using namespace slit_dialog;
  Dialog dialog;
  if (!toolkit.initDialog(kTemplate, dialog)) return false;
  toolkit.setLogical(dialog, kRenormalise, false, ValueKind::standard());
  // The handler keeps a reference to the toolkit but takes the dialog from its argument. It can
  // only run while the dialog does, so both outlive its use.
  toolkit.setHandler(
      dialog, kRenormalise,
      [&toolkit](Dialog& shown, int, int) {
        const bool ticked = Ticked(toolkit, shown, kRenormalise);
        // Unticking writes 150 blanks, the full length of the warning, over the same control.
        const std::string blanks(SlitWarningText().size(), ' ');
        toolkit.setText(shown, kWarning, ticked ? SlitWarningText() : std::string_view(blanks),
                        ValueKind::text());
      },
      ValueKind::standard());
  toolkit.runModal(dialog);
  const bool renormalise = Ticked(toolkit, dialog, kRenormalise);
  toolkit.releaseDialog(dialog);
  return renormalise;
}

AsciiOutputAnswers AsciiOutputDialog(DialogToolkit& toolkit, PowderPattern& pattern) {
  using namespace ascii_output_dialog;
  AsciiOutputAnswers answers;
  Dialog dialog;
  if (!toolkit.initDialog(kTemplate, dialog)) return answers;
  toolkit.setText(dialog, kTitle, pattern.title.view(), ValueKind::text());
  toolkit.setLogical(dialog, kWriteTitle, true, ValueKind::standard());
  toolkit.setLogical(dialog, kWriteSigma, false, ValueKind::standard());
  toolkit.runModal(dialog);
  answers.writeSigma = Ticked(toolkit, dialog, kWriteSigma);
  answers.writeTitle = Ticked(toolkit, dialog, kWriteTitle);
  // With the title line unticked, an edited title is dropped and the pattern keeps its own.
  if (answers.writeTitle) ReadTitle(toolkit, dialog, kTitle, pattern);
  toolkit.releaseDialog(dialog);
  return answers;
}

// A count below 1 gives an empty list, for which the other overload returns the proposal without
// showing anything.
std::int32_t ScanDialog(DialogToolkit& toolkit, std::int32_t scanCount, std::int32_t proposed) {
  std::vector<std::string> entries;
  for (std::int32_t scan = 1; scan <= scanCount; ++scan)
    entries.push_back("Scan " + std::to_string(scan));
  return ScanDialog(toolkit, entries, proposed);
}

std::int32_t ScanDialog(DialogToolkit& toolkit, std::span<const std::string> entries,
                        std::int32_t proposed) {
  using namespace scan_dialog;
  Dialog dialog;
  const auto scanCount = static_cast<std::int32_t>(entries.size());
  if (scanCount < 1 || !toolkit.initDialog(kTemplate, dialog)) return proposed;
  // The count comes before the texts, because entry(n) only addresses entries that the list
  // already has.
  toolkit.setInteger(dialog, kScanList, scanCount, ValueKind::entryCount());
  for (std::int32_t scan = 1; scan <= scanCount; ++scan) {
    toolkit.setText(dialog, kScanList, entries[static_cast<std::size_t>(scan - 1)],
                    ValueKind::entry(scan));
  }
  if (proposed >= 1 && proposed <= scanCount) {
    toolkit.setInteger(dialog, kScanList, proposed, ValueKind::selection());
  }
  toolkit.runModal(dialog);
  int selection = 0;
  toolkit.getInteger(dialog, kScanList, selection, ValueKind::selection());
  toolkit.releaseDialog(dialog);
  // With no selection the proposal comes back unchanged, even when it is outside 1 to scanCount.
  return selection >= 1 && selection <= scanCount ? selection : proposed;
}

TableColumns ColumnsDialog(DialogToolkit& toolkit, std::span<const std::string> names,
                           TableColumns proposed) {
  using namespace columns_dialog;
  Dialog dialog;
  if (names.empty() || !toolkit.initDialog(kTemplate, dialog)) return proposed;
  const auto count = static_cast<std::int32_t>(names.size());
  // The sigma list has "(none)" first: its rows are the columns shifted by one.
  const auto fill = [&](int list, bool withNone, std::int32_t selected) {
    // Column 3 is row 3 in the first two lists but row 4 in the sigma list, where row 1 stands for
    // column 0, no sigma.
    const std::int32_t shift = withNone ? 1 : 0;
    toolkit.setInteger(dialog, list, count + shift, ValueKind::entryCount());
    if (withNone) toolkit.setText(dialog, list, "(none)", ValueKind::entry(1));
    for (std::int32_t column = 1; column <= count; ++column) {
      toolkit.setText(dialog, list,
                      std::to_string(column) + ": " + names[static_cast<std::size_t>(column - 1)],
                      ValueKind::entry(column + shift));
    }
    // Column 0 can be selected only in the list that has "(none)"; any other proposal out of range
    // selects nothing.
    if (selected >= 0 && selected <= count && (selected >= 1 || withNone)) {
      toolkit.setInteger(dialog, list, selected + shift, ValueKind::selection());
    }
  };
  fill(kTwoThetaList, false, proposed.twoTheta);
  fill(kIntensityList, false, proposed.intensity);
  fill(kSigmaList, true, proposed.sigma);
  toolkit.runModal(dialog);
  const auto chosen = [&](int list, bool withNone, std::int32_t fallback) {
    int selection = 0;
    toolkit.getInteger(dialog, list, selection, ValueKind::selection());
    // The lower bound is tested on the row, not the column: sigma row 1 gives column 0, a valid
    // answer, while row 0 means nothing is selected and yields the fallback.
    const std::int32_t column = selection - (withNone ? 1 : 0);
    return selection >= 1 && column <= count ? column : fallback;
  };
  const TableColumns answer{.twoTheta = chosen(kTwoThetaList, false, proposed.twoTheta),
                            .intensity = chosen(kIntensityList, false, proposed.intensity),
                            .sigma = chosen(kSigmaList, true, proposed.sigma)};
  toolkit.releaseDialog(dialog);
  return answer;
}

}  // namespace kavit
