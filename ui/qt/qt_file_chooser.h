#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "ui/file_chooser.h"

namespace kavit {

// The filters of a request as a file dialog lists them, in the request's order: "All Files"
// and the like with their patterns ("Siemans uxd (*.uxd)"); a pattern "*.*" matches every file.
// A request for an existing file offers last "All supported formats" with every pattern read
// (the request's readable patterns, else the filters' own).
QStringList NameFilters(const FileDialogRequest& request);

inline constexpr const char* kAllSupported = "All supported formats";

// The filter a file dialog opens with: the format's own when the request names one (its index
// 2 or more), else the one chosen last in a dialog of its kind (open or save), kept in the
// program's settings, else "All supported formats" where offered, else the first.
QString InitialFilter(const FileDialogRequest& request, const QStringList& filters);
// The settings key under which a request's kind of dialog keeps the filter chosen last.
QString FilterKey(const FileDialogRequest& request);
inline constexpr const char* kInputFilterKey = "files/inputFilter";
inline constexpr const char* kOutputFilterKey = "files/outputFilter";

// The question asked before a file that does not exist is created.
QString CreatePromptText(const QString& path);
// The question asked before an existing file is taken as the output, to be replaced.
QString ReplacePromptText(const QString& path);

// Where the file dialogs open when the request names no file: the folder of the file last
// chosen, kept in the program's settings from one run to the next.
inline constexpr const char* kLastFolderKey = "files/lastFolder";

// Qt's file dialog over the active dialog: the request's title, filters and filter index, its
// initial name (without one, the folder last used) and default extension. A file that must
// exist is chosen among existing files; with the create prompt a new name may be typed, and the
// user is asked before it is taken, or before an existing file is taken to be replaced
// (answering no returns to the file dialog). The read-only box has no counterpart and is left
// out.
class QtFileChooser final : public FileChooser {
 public:
  std::optional<std::string> choose(const FileDialogRequest& request) override;

  // Answers the next request with this path, as if the user had picked it in the file dialog,
  // without showing the dialog: a file dropped on the window. The questions are still asked;
  // answering no gives no file.
  void chooseNext(std::string path) { next_ = std::move(path); }

  // The output file last chosen when it did not exist before: the file the program is to
  // create. Nothing when the last output chosen existed already.
  const std::optional<std::string>& newOutput() const { return newOutput_; }

 private:
  std::optional<std::string> next_;
  std::optional<std::string> newOutput_;
};

}  // namespace kavit
