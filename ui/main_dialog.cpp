/*
 * Joins the window's controls to the session: which files are chosen, which formats apply and when
 * Convert may run. Choosing a file opens its channel, stores the path, sets the label and
 * preselects a row in the format list. formatChanged then reads both lists back into
 * session_.selection and decides whether Convert is enabled, so the lists are the source of the
 * two formats. Convert hands over to driver_, which comes back through the private overrides at
 * the end to ask for the formats and show the parameters and the outcome. build has to succeed
 * before the handlers have controls to work on.
 */
#include "ui/main_dialog.h"

#include "core/session.h"
#include "formats/catalog/detection.h"
#include "ui/result_dialogs.h"

namespace kavit {

using namespace main_dialog;

// driver_ receives *this while dialog_ and the name buffers, declared after it, are not
// constructed yet, so the driver's constructor must not call back into this object.
MainDialog::MainDialog(DialogToolkit& toolkit, Session& session, FileChooser& chooser)
    : toolkit_(toolkit),
      session_(session),
      chooser_(chooser),
      driver_(session, FormatRegistry(), *this, ExplainRefusal) {}

bool MainDialog::build() {
  DialogToolkit& toolkit = toolkit_;
  if (!toolkit.initDialog(kTemplate, dialog_)) return false;
  const auto fill = [&](int listId, FormatList list) {
    const std::span<const FormatIndex> formats = ListFormats(list);
    // The count goes first because an entry's text can be set only within it. Rows run from 1 and
    // formats from 0, so row 1 takes formats[0].
    toolkit.setInteger(dialog_, listId, static_cast<int>(formats.size()), ValueKind::entryCount());
    for (std::size_t row = 1; row <= formats.size(); ++row) {
      toolkit.setText(dialog_, listId, FormatAt(formats[row - 1]).listText,
                      ValueKind::entry(static_cast<int>(row)));
    }
  };
  // No selection is set: both lists start with nothing selected.
  fill(kInputList, FormatList::input);
  fill(kOutputList, FormatList::output);

  // The handlers capture this, so the MainDialog must stay alive and at its address for as long as
  // dialog_ can run them.
  const auto on = [&](int controlId, void (MainDialog::*action)()) {
    toolkit.setHandler(
        dialog_, controlId, [this, action](Dialog&, int, int) { (this->*action)(); },
        ValueKind::standard());
  };
  on(kInputSelect, &MainDialog::selectInput);
  on(kOutputSelect, &MainDialog::selectOutput);
  // Both lists share one handler, since formatChanged reads both of them and need not know which
  // one changed.
  on(kInputList, &MainDialog::formatChanged);
  on(kOutputList, &MainDialog::formatChanged);
  on(kReset, &MainDialog::reset);
  on(kConvert, &MainDialog::convert);
  return true;
}

bool MainDialog::run(const std::function<void(std::string_view)>& writeLine) {
  if (!build()) {
    writeLine("Error: dialog not found");
    return false;
  }
  // kExit gets no handler in build: a push button without one closes its dialog, and that ends
  // this call.
  toolkit_.runModal(dialog_);
  release();
  return true;
}

void MainDialog::release() { toolkit_.releaseDialog(dialog_); }

FileDialogRequest MainDialog::request(FormatList list, FormatIndex format, std::string_view name,
                                      std::string_view title) const {
  FileDialogRequest r;
  // The filters follow the same ListFormats order as the rows that build fills, so one RowOfFormat
  // result serves both as list selection and as 1-based filter index. Adding a filter in front
  // here would shift every index by one.
  for (const FormatIndex listed : ListFormats(list)) {
    r.filters.push_back({FormatAt(listed).filterDescription, FormatAt(listed).filterPattern});
  }
  r.filterIndex = RowOfFormat(list, format);
  r.initialName = std::string(name);
  r.title = std::string(title);
  r.defaultExtension = "dat";
  return r;
}

void MainDialog::chooseInputFile() {
  Selection& selection = session_.selection;
  // With an input chosen, the file dialog starts at its path; otherwise it starts at the last name
  // the dialog returned, which the buffer still holds.
  if (selection.inputChosen == 1) inputNameBuffer_ = selection.inputPath;
  FileDialogRequest r = request(FormatList::input, selection.inputFormat,
                                inputNameBuffer_.trimmed(), kInputDialogTitle);
  r.fileMustExist = true;
  r.readOnlyTicked = true;
  r.readablePatterns = ReadablePatterns();
  const auto path = chooser_.choose(r);
  if (!path) return;
  // Remembered before the checks, so that after a failed open the next file dialog starts at this
  // name.
  inputNameBuffer_.assign(*path);
  // Tested before the channel is touched: on a refusal an earlier input stays chosen with its
  // channel as it was.
  if (selection.outputChosen == 1 && SameFile(*path, selection.outputPath.trimmed())) {
    FailureDialogShow(toolkit_, kOutputIsInput);
    return;
  }
  // A path longer than the 512 characters the record holds could not be opened again by name.
  if (path->size() > FixedText<512>::size() || !session_.inputChannel.openForReading(*path)) {
    FailureDialogShow(toolkit_, kInputOpenError);
    // This drops the output choice as well, so both files have to be selected again.
    reset();
    return;
  }
  // Path and flag are set last, so inputChosen is 1 only once the file has been opened and its
  // path fits the record.
  selection.inputPath.assign(*path);
  selection.inputChosen = 1;
}

void MainDialog::chooseOutputFile() {
  Selection& selection = session_.selection;
  // Kept in a local because outputChosen is cleared below, while the cancel and refusal paths
  // still need to know whether there is a file to go back to.
  const bool hadOutput = selection.outputChosen == 1;
  if (hadOutput) {
    outputNameBuffer_ = selection.outputPath;
    session_.outputChannel.close();
    selection.outputChosen = 0;
  }
  FileDialogRequest r = request(FormatList::output, selection.outputFormat,
                                outputNameBuffer_.trimmed(), kOutputDialogTitle);
  r.createPrompt = true;
  std::optional<std::string> path = chooser_.choose(r);
  // Cancelling changes nothing: the earlier output file, closed to let the dialog show it, is
  // opened again, so that Convert never runs against a closed output.
  if (!path && hadOutput) path = std::string(selection.outputPath.trimmed());
  // Left without a path only when the user cancelled and no output was chosen before. Cancelling
  // with "a.dat" chosen makes path "a.dat", which passes through the same checks, is reopened and
  // sets outputChosen to 1 again.
  if (!path) return;
  outputNameBuffer_.assign(*path);
  // The file being read is never chosen to be written over; an earlier output stays chosen.
  if (selection.inputChosen == 1 && SameFile(*path, selection.inputPath.trimmed())) {
    FailureDialogShow(toolkit_, kOutputIsInput);
    // Without an earlier output, outputChosen stays 0 and selectOutput leaves the label and list
    // alone. With one, control falls through to reopen it.
    if (!hadOutput) return;
    path = std::string(selection.outputPath.trimmed());
  }
  if (path->size() > FixedText<512>::size() || !session_.outputChannel.openForWriting(*path)) {
    FailureDialogShow(toolkit_, kOutputOpenError);
    reset();
    return;
  }
  selection.outputPath.assign(*path);
  selection.outputChosen = 1;
}

// The label shows the file name; its extension preselects a format. The extension is taken
// from the file name, never from a folder of the path ("run.dat/scan.gsa" is a GSAS file). An
// input file's content has the last word where the extension names no format, is shared, or
// names one that the content clearly is not (ChooseInputFormat); an output has no content yet.
void MainDialog::showChosen(int labelId, int listId, std::string_view path, FormatList list,
                            std::int32_t& format) {
  DialogToolkit& toolkit = toolkit_;
  const std::string_view name = FileNamePart(path);
  toolkit.setText(dialog_, labelId, name, ValueKind::text());
  const bool byContent = list == FormatList::input && inputByContent_;
  if (byContent) {
    const InputFormatChoice choice = ChooseInputFormat(path);
    format = choice.chosen;
    // Finding a format empties the note, so a message about an earlier file does not outlive it.
    inputContentNote_ = format >= kFirstRealFormat ? std::string() : NoFormatNote(choice.content);
  } else {
    format = ExtensionToFormat(ExtensionOf(name), list);
  }
  // A file that no format reads clears the list, so that it never shows the format of the file
  // chosen before.
  if (format >= kFirstRealFormat || byContent)
    toolkit.setInteger(dialog_, listId, RowOfFormat(list, format), ValueKind::selection());
  // Setting a list from code is not a user's pick, so the handler is called directly. It also
  // overwrites format, which refers to a field of the selection: if an extension names no format
  // and the list was left alone, the format the list still shows counts.
  formatChanged();
}

std::string NoFormatNote(const ContentDetection& content) {
  if (!content.lookAlike.empty()) {
    return "No format read here fits this file: it looks like a " + std::string(content.lookAlike) +
           " file";
  }
  return "No format read here fits this file: pick one in the list if you know it";
}

void MainDialog::selectInput() {
  chooseInputFile();
  Selection& selection = session_.selection;
  // The flag tells whether an input is chosen, not whether this call chose it: after a cancel with
  // an earlier input, label and list are set again from that path.
  if (selection.inputChosen != 1) return;
  showChosen(kInputLabel, kInputList, selection.inputPath.trimmed(), FormatList::input,
             selection.inputFormat);
}

void MainDialog::selectOutput() {
  chooseOutputFile();
  Selection& selection = session_.selection;
  if (selection.outputChosen != 1) return;
  showChosen(kOutputLabel, kOutputList, selection.outputPath.trimmed(), FormatList::output,
             selection.outputFormat);
}

FormatIndex MainDialog::listSelection(int listId) {
  // A failed getInteger leaves the variable unchanged, so 0, meaning no selection, is the answer
  // then too.
  int selection = 0;
  toolkit_.getInteger(dialog_, listId, selection, ValueKind::selection());
  return selection;
}

void MainDialog::formatChanged() {
  Selection& selection = session_.selection;
  selection.inputFormat = inputListSelection();
  selection.outputFormat = outputListSelection();
  // Convert needs all four: with both files chosen but no real format selected for the output, it
  // stays disabled.
  const bool ready = selection.inputChosen == 1 && selection.outputChosen == 1 &&
                     selection.inputFormat >= kFirstRealFormat &&
                     selection.outputFormat >= kFirstRealFormat;
  toolkit_.setLogical(dialog_, kConvert, ready, ValueKind::enabled());
}

// Also run by the driver through resetMainDialog. The stored paths and the name buffers are kept:
// a path counts only while its chosen flag is 1, and the buffers still offer the last names. Both
// lists go to row 1, whereas build leaves them with nothing selected.
void MainDialog::reset() {
  inputContentNote_.clear();
  Selection& selection = session_.selection;
  selection.inputFormat = 0;
  selection.inputChosen = 0;
  selection.outputFormat = 0;
  selection.outputChosen = 0;
  DialogToolkit& toolkit = toolkit_;
  toolkit.setText(dialog_, kInputLabel, kNoFileSelected, ValueKind::text());
  toolkit.setText(dialog_, kOutputLabel, kNoFileSelected, ValueKind::text());
  toolkit.setLogical(dialog_, kConvert, false, ValueKind::enabled());
  toolkit.setInteger(dialog_, kInputList, 1, ValueKind::selection());
  toolkit.setInteger(dialog_, kOutputList, 1, ValueKind::selection());
}

void MainDialog::convert() {
  // Told first, because the driver may open dialogs before its convert returns.
  if (observer_ != nullptr) observer_->conversionStarted();
  driver_.convert();
}

FormatIndex MainDialog::inputListSelection() {
  return FormatAtRow(FormatList::input, listSelection(kInputList));
}
FormatIndex MainDialog::outputListSelection() {
  return FormatAtRow(FormatList::output, listSelection(kOutputList));
}
void MainDialog::showParameters() {
  if (observer_ != nullptr) {
    const FormatIndex output = outputListSelection();
    // The index is tested before FormatAt looks it up, so a list without a real format gives an
    // empty list of losses instead of a lookup.
    const bool written = output >= kFirstRealFormat && FormatAt(output).offeredForOutput;
    const auto losses = written ? ConversionLosses(session_.pattern, FormatAt(output))
                                : std::vector<ConversionLoss>();
    observer_->scanRead(session_, losses);
  }
  // This returns when the dialog closes, so the observer must hear of the scan before it and of
  // the closing after it.
  ParametersDialogShow(toolkit_, session_.pattern);
  if (observer_ != nullptr) observer_->parametersClosed();
}
void MainDialog::showFailure(std::string_view message) {
  if (observer_ != nullptr) observer_->conversionEnded(false, message);
  FailureDialogShow(toolkit_, message);
}
void MainDialog::showSuccess() {
  if (observer_ != nullptr) observer_->conversionEnded(true, {});
  SuccessDialogShow(toolkit_, session_.pattern, session_.selection);
}

}  // namespace kavit
