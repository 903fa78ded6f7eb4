#include "ui/qt/qt_file_chooser.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <algorithm>
#include <cstddef>

namespace kavit {

namespace {

QString FromBytes(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString Text(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

QStringList NameFilters(const FileDialogRequest& request) {
  QStringList filters;
  for (const FileFilter& filter : request.filters) {
    // On this desktop "*.*" would pass only names with a full stop.
    const QString pattern = filter.pattern == "*.*" ? QStringLiteral("*") : Text(filter.pattern);
    filters.append(QStringLiteral("%1 (%2)").arg(Text(filter.description), pattern));
  }
  return filters;
}

QString CreatePromptText(const QString& path) {
  return QStringLiteral("There is no file %1 yet.\nCreate it?").arg(QFileInfo(path).fileName());
}

std::optional<std::string> QtFileChooser::choose(const FileDialogRequest& request) {
  QWidget* over = QApplication::activeModalWidget();
  QFileDialog dialog(over, Text(request.title));
  const QStringList filters = NameFilters(request);
  dialog.setNameFilters(filters);
  if (!filters.isEmpty()) {
    const int index = std::clamp(request.filterIndex, 1, static_cast<int>(filters.size()));
    dialog.selectNameFilter(filters[index - 1]);
  }
  dialog.setDefaultSuffix(Text(request.defaultExtension));
  if (request.fileMustExist) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    // A name that does not exist yet may be typed; an existing file is taken as it is.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  }
  if (!request.initialName.empty()) dialog.selectFile(FromBytes(request.initialName));

  for (;;) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    if (request.createPrompt && !QFileInfo::exists(path)) {
      const auto answer =
          QMessageBox::question(over, Text(request.title), CreatePromptText(path),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
      if (answer != QMessageBox::Yes) {
        dialog.selectFile(path);
        continue;
      }
    }
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
}

}  // namespace kavit
