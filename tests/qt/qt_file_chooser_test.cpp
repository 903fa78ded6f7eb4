// The file chooser of the desktop program on Qt's own file dialog.

#include "ui/qt/qt_file_chooser.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/catalog/format_registry.h"
#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"

namespace kavit {
namespace {

using test::AnswerWindow;
using test::TempDir;
using test::WriteFile;

// What the dialog's Open or Save button does.
void Accept(QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); }

FileDialogRequest Request(FormatList list, int filterIndex, bool input) {
  FileDialogRequest request;
  for (const FormatIndex format : ListFormats(list))
    request.filters.push_back({FormatAt(format).filterDescription, FormatAt(format).filterPattern});
  request.filterIndex = filterIndex;
  request.title = input ? "Open Input Data File" : "Save Output Data File";
  request.fileMustExist = input;
  request.readOnlyTicked = input;
  request.createPrompt = !input;
  request.defaultExtension = "dat";
  return request;
}

TEST(QtFileChooser, FiltersKeepTheTablesOrderAndAllFilesMatchesEveryName) {
  const QStringList filters = NameFilters(Request(FormatList::output, 0, false));
  EXPECT_EQ(filters,
            (QStringList{"All Files (*)", "Ascii .dat (*.dat)", "GSAS cw data (*.gsa)",
                         "Stoe raw (*.raw)", "Siemans uxd (*.uxd)", "Scintag Files (*.ard)",
                         "DBW (*.dbw)", "GSAS fxye (*.fxye)", "Ascii xye (*.xye)", "CSV (*.csv)"}));
  // The input dialog offers every readable pattern at once, each once, after the formats.
  const QStringList input = NameFilters(Request(FormatList::input, 0, true));
  EXPECT_EQ(input.size(), InputFormatCount() + 1);
  EXPECT_EQ(input.last(),
            "All supported formats (*.dat *.gsa *.raw *.uxd *.ard *.dbw *.asc *.mdi *.cif *.udf "
            "*.xrdml *.brml *.ras *.rasx *.fxye *.xye *.chi *.xys *.tsv *.csv *.rd)");
}

TEST(QtFileChooser, AllSupportedFormatsOffersEveryNameAFormatIsReadFrom) {
  FileDialogRequest request = Request(FormatList::input, 0, true);
  request.readablePatterns = ReadablePatterns();
  const QString all = NameFilters(request).last();
  ASSERT_TRUE(all.startsWith("All supported formats (")) << all.toStdString();
  const QStringList patterns = all.mid(23, all.size() - 24).split(' ');
  // Every format read, by its own pattern, and the names whose content tells the format.
  for (const FormatIndex format : ListFormats(FormatList::input)) {
    if (format < kFirstRealFormat) continue;
    EXPECT_TRUE(patterns.contains(QString::fromLatin1(FormatAt(format).filterPattern)))
        << FormatAt(format).filterPattern;
  }
  for (const char* named : {"*.xy", "*.txt", "*.gda", "*.gss"}) {
    EXPECT_TRUE(patterns.contains(QString::fromLatin1(named))) << named;
  }
  QStringList once = patterns;
  EXPECT_EQ(once.removeDuplicates(), 0);
  EXPECT_FALSE(patterns.contains("*"));
  // A save dialog offers none.
  request.fileMustExist = false;
  EXPECT_FALSE(NameFilters(request).last().startsWith("All supported"));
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
  QSettings().remove(kInputFilterKey);
  // Without a format, "All supported formats" (the last filter) at first, later the filter
  // chosen last; a format shows its own.
  const int supported = InputFormatCount() + 1;
  for (const Case c : {Case{0, supported}, Case{1, supported}, Case{5, 5}, Case{12, 12},
                       Case{0, 12}, Case{1, 12}}) {
    SCOPED_TRACE(c.filterIndex);
    FileDialogRequest request = Request(FormatList::input, c.filterIndex, true);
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
  EXPECT_EQ(chooser.choose(Request(FormatList::input, 0, true)), std::nullopt);
}

TEST_F(QtFileChooserRuns, ANewOutputFileIsTakenOnlyAfterAskingAndIsNotCreatedHere) {
  const FileDialogRequest request = Request(FormatList::output, 3, false);
  // Typed without an extension: the default one is added. Answering no returns to the dialog.
  AnswerWindow<QFileDialog>([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Save Output Data File");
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

  // An existing file is taken only after asking whether it is to be replaced; answering no
  // returns to the dialog, and cancelling it gives no file.
  WriteFile(dir.file("old.gsa"), "x");
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    AnswerWindow<QFileDialog>([&](QFileDialog& dialog) {
      AnswerWindow<QMessageBox>([&](QMessageBox& question) {
        EXPECT_EQ(question.text(), ReplacePromptText(path("old.gsa")));
        if (!replace) {
          AnswerWindow<QFileDialog>([](QFileDialog& again) { again.reject(); });
        }
        question.button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
      });
      dialog.selectFile(path("old.gsa"));
      Accept(dialog);
    });
    EXPECT_EQ(chooser.choose(request), replace ? std::optional(dir.file("old.gsa")) : std::nullopt);
  }
  EXPECT_EQ(test::ReadFile(dir.file("old.gsa")), "x");
  EXPECT_EQ(chooser.newOutput(), std::nullopt);  // it existed: never the program's to remove
}

TEST_F(QtFileChooserRuns, TheDialogsOpenInTheFolderLastUsedFromOneRunToTheNext) {
  std::filesystem::create_directories(dir.file("scans"));
  WriteFile(dir.file("scans/a.uxd"), "x");
  QSettings().remove(kLastFolderKey);
  AnswerWindow<QFileDialog>([&](QFileDialog& dialog) {
    dialog.selectFile(path("scans/a.uxd"));
    Accept(dialog);
  });
  ASSERT_EQ(chooser.choose(Request(FormatList::input, 0, true)), dir.file("scans/a.uxd"));

  // A chooser of a later run, asked without a name, opens where the last file was chosen.
  for (const bool input : {true, false}) {
    SCOPED_TRACE(input);
    QtFileChooser later;
    QString shown;
    AnswerWindow<QFileDialog>([&](QFileDialog& dialog) {
      shown = dialog.directory().absolutePath();
      dialog.reject();
    });
    EXPECT_EQ(later.choose(Request(FormatList::output, 0, input)), std::nullopt);
    EXPECT_EQ(shown, path("scans"));
  }
}

TEST_F(QtFileChooserRuns, AFileGivenBeforehandIsTakenWithoutTheDialogButWithItsQuestions) {
  WriteFile(dir.file("old.uxd"), "x");
  struct Case {
    std::string file;
    bool input;
    std::optional<bool> answer;  // to the question asked, if one is
    bool taken;
  };
  const std::vector<Case> cases{
      {"old.uxd", true, std::nullopt, true},  // an input is read, not replaced
      {"old.uxd", false, true, true},        {"old.uxd", false, false, false},
      {"new.uxd", false, true, true},        {"new.uxd", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + (c.input ? " in" : " out"));
    bool asked = false;
    if (c.answer) {
      AnswerWindow<QMessageBox>([&](QMessageBox& question) {
        asked = true;
        question.button(*c.answer ? QMessageBox::Yes : QMessageBox::No)->click();
      });
    }
    chooser.chooseNext(dir.file(c.file));
    const auto chosen = chooser.choose(Request(FormatList::output, 0, c.input));
    EXPECT_EQ(chosen, c.taken ? std::optional(dir.file(c.file)) : std::nullopt);
    EXPECT_EQ(asked, c.answer.has_value());
  }
  // Only a new file is the program's own.
  EXPECT_EQ(chooser.newOutput(), dir.file("new.uxd"));
}

}  // namespace
}  // namespace kavit
