#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/conversion_driver.h"
#include "core/fixed_text.h"
#include "formats/catalog/format_registry.h"
#include "ui/control_ids.h"
#include "ui/conversion_observer.h"
#include "ui/dialog_toolkit.h"
#include "ui/file_chooser.h"

namespace kavit {

struct ContentDetection;
struct Session;

inline constexpr std::string_view kNoFileSelected = "No file selected";
// The titles of the two file dialogs: the output's chooses a file to be written.
inline constexpr std::string_view kInputDialogTitle = "Open Input Data File";
inline constexpr std::string_view kOutputDialogTitle = "Save Output Data File";

// What the window says of an input file that no format reads: what its content looks like
// where the detection knows it ("... it looks like a PNG IMAGE file").
std::string NoFormatNote(const ContentDetection& content);

// The program's window: two files and their formats, and Convert. It owns the session's
// selection and the two channels, which are opened the moment a file is chosen.
class MainDialog final : private DriverDialogs {
 public:
  MainDialog(DialogToolkit& toolkit, Session& session, FileChooser& chooser);

  // Builds the dialog from its template, fills the format lists and registers the handlers;
  // false when the template is missing.
  bool build();
  // Runs the built dialog until Exit; when the template is missing, writes
  // "Error: dialog not found" as one line and returns false.
  bool run(const std::function<void(std::string_view)>& writeLine);
  void release();

  Dialog& dialog() { return dialog_; }
  // Follows each conversion from now on; nullptr for none. The observer must outlive the runs.
  void setObserver(ConversionObserver* observer) { observer_ = observer; }
  std::string_view statusMessage() const { return driver_.statusMessage(); }

  // Whether the input file's content, beside its extension, preselects its format (the
  // default); the batch converter, which picks every format itself, looks at it only once.
  void preselectInputByContent(bool byContent) { inputByContent_ = byContent; }
  // Why the input list shows no format for the input file chosen: empty while it shows one, or
  // no file is chosen (NoFormatNote).
  const std::string& inputContentNote() const { return inputContentNote_; }

  // The handlers, as the buttons and lists run them.
  void selectInput();
  void selectOutput();
  void formatChanged();
  void reset();
  void convert();

 private:
  void chooseInputFile();
  void chooseOutputFile();
  void showChosen(int labelId, int listId, std::string_view path, FormatList list,
                  std::int32_t& format);
  FileDialogRequest request(FormatList list, FormatIndex format, std::string_view name,
                            std::string_view title) const;

  // What the driver shows and asks.
  FormatIndex inputListSelection() override;
  FormatIndex outputListSelection() override;
  void showParameters() override;
  void showFailure(std::string_view message) override;
  void showSuccess() override;
  void resetMainDialog() override { reset(); }

  FormatIndex listSelection(int listId);

  DialogToolkit& toolkit_;
  Session& session_;
  FileChooser& chooser_;
  ConversionDriver driver_;
  Dialog dialog_;
  // Each chooser remembers the last name its file dialog returned.
  FixedText<512> inputNameBuffer_;
  FixedText<512> outputNameBuffer_;
  ConversionObserver* observer_ = nullptr;
  bool inputByContent_ = true;
  std::string inputContentNote_;
};

}  // namespace kavit
