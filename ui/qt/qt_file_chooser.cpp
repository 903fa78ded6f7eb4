/*
 * Chooses an input or output file for a request, through Qt's file dialog or from a path handed in
 * by chooseNext. Either way choose passes the path through QuestionFor and asks the user when
 * there is a question, then remembers the folder and, for requests with a create prompt, updates
 * newOutput_. That member feeds into the next QuestionFor, so an empty file made for the last
 * choice can be taken again unasked. The folder and the last filter of each kind of dialog are
 * kept in QSettings.
 */
#include "ui/qt/qt_file_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <algorithm>
#include <cstddef>
#include <utility>

namespace kavit {

namespace {

// Paths go through QFile's file name encoding both ways, here and in ToBytes, whereas titles,
// filters and extensions are read as UTF-8 by Text.
QString FromBytes(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString Text(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToBytes(const QString& path) {
  const QByteArray bytes = QFile::encodeName(path);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool Confirmed(QWidget* over, const FileDialogRequest& request, const QString& question) {
  return QMessageBox::question(over, Text(request.title), question,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) == QMessageBox::Yes;
}

// The question to ask before the path is taken; empty for none. The empty file this program
// created for the output last chosen is its own: taking it again replaces nothing.
QString QuestionFor(const FileDialogRequest& request, const QString& path,
                    const std::optional<std::string>& created) {
  if (!request.createPrompt) return {};
  const QFileInfo file(path);
  if (!file.exists()) return CreatePromptText(path);
  if (created && FromBytes(*created) == path && file.size() == 0) return {};
  return ReplacePromptText(path);
}

QString LastFolder() {
  const QString folder = QSettings().value(kLastFolderKey).toString();
  // A remembered folder that has since been removed counts as none, and choose then leaves the
  // starting folder to Qt.
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberFolderOf(const QString& path) {
  QSettings().setValue(kLastFolderKey, QFileInfo(path).absolutePath());
}

}  // namespace

QStringList NameFilters(const FileDialogRequest& request) {
  QStringList filters;
  QStringList supported;
  for (const FileFilter& filter : request.filters) {
    // On this desktop "*.*" would pass only names with a full stop.
    const QString pattern = filter.pattern == "*.*" ? QStringLiteral("*") : Text(filter.pattern);
    filters.append(QStringLiteral("%1 (%2)").arg(Text(filter.description), pattern));
    // The catch-all pattern is kept out, since with it the combined filter would show every file.
    if (filter.pattern != "*.*" && !supported.contains(pattern)) supported.append(pattern);
  }
  if (!request.readablePatterns.empty()) {
    supported.clear();
    for (const std::string_view pattern : request.readablePatterns) {
      if (!supported.contains(Text(pattern))) supported.append(Text(pattern));
    }
  }
  if (request.fileMustExist && !supported.isEmpty()) {
    filters.append(
        QStringLiteral("%1 (%2)").arg(QString::fromLatin1(kAllSupported), supported.join(' ')));
  }
  return filters;
}

QString InitialFilter(const FileDialogRequest& request, const QStringList& filters) {
  // The last line needs at least one entry. The request's index counts from 1, so 2 gives
  // filters[1]; an index below 2 or past the end goes on to the remembered filter.
  if (filters.isEmpty()) return {};
  // The format chosen shows its own files.
  if (request.filterIndex >= 2 && request.filterIndex <= filters.size())
    return filters[request.filterIndex - 1];
  const QString remembered = QSettings().value(FilterKey(request)).toString();
  // The stored text is taken only if this request lists the very same filter, as an earlier
  // request may have offered others.
  if (filters.contains(remembered)) return remembered;
  const auto supported = std::find_if(filters.begin(), filters.end(), [](const QString& filter) {
    return filter.startsWith(QString::fromLatin1(kAllSupported) + QStringLiteral(" ("));
  });
  return supported != filters.end() ? *supported : filters.constFirst();
}

QString FilterKey(const FileDialogRequest& request) {
  return request.fileMustExist ? QString::fromLatin1(kInputFilterKey)
                               : QString::fromLatin1(kOutputFilterKey);
}

QString CreatePromptText(const QString& path) {
  return QStringLiteral("There is no file %1 yet.\nCreate it?").arg(QFileInfo(path).fileName());
}

QString ReplacePromptText(const QString& path) {
  return QStringLiteral("%1 already exists.\nReplace it with the converted scan?")
      .arg(QFileInfo(path).fileName());
}

std::optional<std::string> QtFileChooser::choose(const FileDialogRequest& request) {
  QWidget* over = QApplication::activeModalWidget();
  std::optional<QString> chosen;
  if (next_) {
    // Emptied before any question is asked, so the path serves one request even if the user
    // answers no.
    const QString path = FromBytes(*std::exchange(next_, std::nullopt));
    const QString question = QuestionFor(request, path, newOutput_);
    if (question.isEmpty() || Confirmed(over, request, question)) chosen = path;
  } else {
    QFileDialog dialog(over, Text(request.title));
    const QStringList filters = NameFilters(request);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(InitialFilter(request, filters));
    dialog.setDefaultSuffix(Text(request.defaultExtension));
    if (request.fileMustExist) {
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
      // A name that does not exist yet may be typed; the questions are asked below.
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      // QuestionFor asks about replacing; without this option Qt would ask as well.
      dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    if (const QString folder = LastFolder(); !folder.isEmpty()) dialog.setDirectory(folder);
    if (!request.initialName.empty()) dialog.selectFile(FromBytes(request.initialName));

    while (!chosen) {
      if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) break;
      const QString path = dialog.selectedFiles().constFirst();
      // Stored before the question, so the filter is remembered even if the user then answers no.
      QSettings().setValue(FilterKey(request), dialog.selectedNameFilter());
      const QString question = QuestionFor(request, path, newOutput_);
      if (question.isEmpty() || Confirmed(over, request, question)) {
        chosen = path;
      } else {
        // The refused name stays selected when the loop shows the dialog again; cancelling there
        // leaves chosen empty.
        dialog.selectFile(path);
      }
    }
  }
  if (!chosen) return std::nullopt;
  RememberFolderOf(*chosen);
  if (request.createPrompt) {
    // Taken again while still empty, the file created for the last choice stays the program's.
    const QFileInfo file(*chosen);
    const bool stillOwn =
        newOutput_ && FromBytes(*newOutput_) == *chosen && file.exists() && file.size() == 0;
    // A path that does not exist yet is recorded as the file to create, and an existing one clears
    // the record. If out.dat was recorded, then created empty and chosen again, stillOwn keeps the
    // record; once the file has content, choosing it clears the record.
    if (!stillOwn) newOutput_ = file.exists() ? std::nullopt : std::optional(ToBytes(*chosen));
  }
  return ToBytes(*chosen);
}

}  // namespace kavit
