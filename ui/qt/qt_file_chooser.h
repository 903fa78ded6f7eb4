#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "ui/file_chooser.h"

namespace kavit {

// The filters of a request as a file dialog lists them, in the request's order: "All Files"
// and the like with their patterns ("Siemans uxd (*.uxd)"); a pattern "*.*" matches every file.
QStringList NameFilters(const FileDialogRequest& request);

// The question asked before a file that does not exist is created.
QString CreatePromptText(const QString& path);

// Qt's file dialog over the active dialog: the request's title, filters and filter index, its
// initial name and default extension. A file that must exist is chosen among existing files;
// with the create prompt a new name may be typed, and the user is asked before it is taken
// (answering no returns to the file dialog). The read-only box has no counterpart and is left out.
class QtFileChooser final : public FileChooser {
 public:
  std::optional<std::string> choose(const FileDialogRequest& request) override;
};

}  // namespace kavit
