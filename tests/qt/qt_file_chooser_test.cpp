// The file chooser of the desktop program on Qt's own file dialog.

#include "ui/qt/qt_file_chooser.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/format_registry.h"
#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

using test::AnswerWindow;
using test::TempDir;
using test::WriteFile;

// What the dialog's Open or Save button does.
void Accept(QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); }

FileDialogRequest Request(std::int32_t rowCount, int filterIndex, bool input) {
  FileDialogRequest request;
  for (FormatIndex row = 1; row <= rowCount; ++row)
    request.filters.push_back({FormatAt(row).filterDescription, FormatAt(row).filterPattern});
  request.filterIndex = filterIndex;
  request.title = input ? "Open Input Data File" : "Open Output Data File";
  request.fileMustExist = input;
  request.readOnlyTicked = input;
  request.createPrompt = !input;
  request.defaultExtension = "dat";
  return request;
}

TEST(QtFileChooser, FiltersKeepTheTablesOrderAndAllFilesMatchesEveryName) {
  const QStringList filters = NameFilters(Request(OutputFormatCount(), 0, false));
  EXPECT_EQ(filters, (QStringList{"All Files (*)", "Ascii .dat (*.dat)", "GSAS cw data (*.gsa)",
                                  "Stoe raw (*.raw)", "Siemans uxd (*.uxd)",
                                  "Scintag Files (*.ard)", "DBW (*.dbw)"}));
  EXPECT_EQ(NameFilters(Request(InputFormatCount(), 0, true)).size(), InputFormatCount());
}

struct QtFileChooserRuns : ::testing::Test {
  TempDir dir;
  QtFileChooser chooser;

  QString path(const std::string& name) { return QString::fromStdString(dir.file(name)); }
};

TEST_F(QtFileChooserRuns, TheDialogShowsTheRequestAndGivesTheChosenPath) {
  struct Case {
    int filterIndex;
    int shownFilter;  // 1-based
  };
  const std::string scan = dir.file("scan.uxd");
  WriteFile(scan, "x");
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{5, 5}, Case{12, 12}}) {
    SCOPED_TRACE(c.filterIndex);
    FileDialogRequest request = Request(InputFormatCount(), c.filterIndex, true);
    request.initialName = scan;
    AnswerWindow<QFileDialog>([&](QFileDialog& dialog) {
      EXPECT_EQ(dialog.windowTitle(), "Open Input Data File");
      EXPECT_EQ(dialog.nameFilters(), NameFilters(request));
      EXPECT_EQ(dialog.selectedNameFilter(), NameFilters(request)[c.shownFilter - 1]);
      EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
      EXPECT_EQ(dialog.defaultSuffix(), "dat");
      EXPECT_EQ(dialog.selectedFiles(), QStringList{QString::fromStdString(scan)});
      Accept(dialog);
    });
    EXPECT_EQ(chooser.choose(request), scan);
  }
  AnswerWindow<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_EQ(chooser.choose(Request(InputFormatCount(), 0, true)), std::nullopt);
}

TEST_F(QtFileChooserRuns, ANewOutputFileIsTakenOnlyAfterAskingAndIsNotCreatedHere) {
  const FileDialogRequest request = Request(OutputFormatCount(), 3, false);
  // Typed without an extension: the default one is added. Answering no returns to the dialog.
  AnswerWindow<QFileDialog>([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Open Output Data File");
    EXPECT_EQ(dialog.selectedNameFilter(), "GSAS cw data (*.gsa)");
    AnswerWindow<QMessageBox>([&](QMessageBox& question) {
      EXPECT_EQ(question.text(), CreatePromptText(path("out.dat")));
      AnswerWindow<QFileDialog>([&](QFileDialog& again) {
        EXPECT_EQ(again.selectedFiles(), QStringList{path("out.dat")});
        AnswerWindow<QMessageBox>(
            [](QMessageBox& second) { second.button(QMessageBox::Yes)->click(); });
        Accept(again);
      });
      question.button(QMessageBox::No)->click();
    });
    dialog.selectFile(path("out"));
    Accept(dialog);
  });
  EXPECT_EQ(chooser.choose(request), dir.file("out.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.dat")));

  // An existing file is taken without a question.
  WriteFile(dir.file("old.gsa"), "x");
  AnswerWindow<QFileDialog>([&](QFileDialog& dialog) {
    dialog.selectFile(path("old.gsa"));
    Accept(dialog);
  });
  EXPECT_EQ(chooser.choose(request), dir.file("old.gsa"));
}

}  // namespace
}  // namespace kavit
