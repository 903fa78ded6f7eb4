// The batch window: many files into one format and one folder on several threads, with the
// bytes kavit-convert writes, the questions of the formats asked once, Cancel between files,
// outputs that are never written over unasked, and the summary.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QProgressBar>
#include <QTableWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/catalog/format_registry.h"
#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"
#include "ui/control_ids.h"
#include "ui/qt/batch_window.h"
#include "ui/qt/qt_toolkit.h"

namespace kavit {
namespace {

using test::Answer;
using test::AnswerWindow;
using test::Click;
using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Runs the batch window on files written to a temporary folder and compares its entries, its
// widgets and the output bytes with what is expected. A test first adds files and sets the format
// and the folder, then registers the answers to the questions that will come up, and only then
// calls start(). WaitUntilDone keeps the event loop turning until the batch ends, after which the
// entries, in the order the files were added, are checked. The rules for skipping an output are
// also tested without a window, through PlanBatch and ExistingOutputs. An unknown format id falls
// back to index 0 here instead of failing.
FormatIndex Format(std::string_view id) {
  return FormatByBatchId(id, FormatList::output).value_or(0);
}

// A UXD scan whose counts depend on n, so that every file of a batch differs.
std::string Uxd(int n) {
  // Gives 3 to 9 points: n = 5 makes 3 + 5 = 8, with counts 135 to 142. Tests repeat this formula
  // or its result in their expected point counts, so change them together.
  const int points = 3 + n % 7;
  std::string counts;
  for (int i = 0; i < points; ++i) counts += "  " + std::to_string(100 + 7 * n + i) + ".";
  return CrLf({"_SAMPLE='Scan " + std::to_string(n) + "'", "_WL1=1.54056", "_START=10.000",
               "_STEPSIZE=0.02", "_STEPCOUNT=" + std::to_string(points), "_COUNTS", counts});
}

// A GSAS scan, which holds no wavelengths: its reading asks for them.
std::string Gsas(int n) {
  std::string first = std::to_string(100 + n);
  // Pads the first count to the eight columns that the other two counts also take: n = 1 gives 101
  // behind five spaces. The number must not exceed eight digits, or the unsigned subtraction wraps
  // around.
  first.insert(0, 8 - first.size(), ' ');
  return CrLf(
      {"Scan " + std::to_string(n), "BANK 1 3 1 CONST 1000 2 0 0 STD", first + "     200     300"});
}

struct QtBatchWindow : ::testing::Test {
  TempDir dir;
  QtToolkit toolkit;

  std::string file(const std::string& name, const std::string& content) {
    WriteFile(dir.file(name), content);
    return dir.file(name);
  }
  std::string folder(const std::string& name) {
    std::filesystem::create_directories(dir.file(name));
    return dir.file(name);
  }
  // Waits until the batch has ended, its last file shown.
  static void WaitUntilDone(BatchWindow& window) {
    // Two minutes, so that a batch that hangs ends in a failed assertion rather than a test that
    // never returns.
    QDeadlineTimer deadline(120000);
    // Blocking here would stop this thread's events, and with them the dialogs and their prepared
    // answers, so they are processed in slices of up to 50 ms between looks at running().
    while (window.running() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(window.running()) << "the batch did not end";
  }
};

// Keeps the order of the paths, on which the tests rely when they match entries to inputs by
// index.
QStringList Paths(const std::vector<std::string>& paths) {
  QStringList list;
  for (const std::string& path : paths) list.append(QString::fromStdString(path));
  return list;
}

TEST_F(QtBatchWindow, FiftyFilesConvertOnThreadsWithTheBytesOfKavitConvert) {
  std::vector<std::string> inputs;
  for (int n = 0; n < 50; ++n) {
    // Even numbers become UXD files and odd ones GSAS files, 25 of each. The stems u and g keep
    // their output names apart, as all of them end in .uxd.
    inputs.push_back(n % 2 == 0 ? file("u" + std::to_string(n) + ".uxd", Uxd(n))
                                : file("g" + std::to_string(n) + ".gsa", Gsas(n)));
  }
  const std::string out = folder("out");
  const std::string reference = folder("reference");

  BatchWindow window(toolkit);
  window.setThreads(4);
  window.addFiles(Paths(inputs));
  window.setOutputFormat(Format("uxd"));
  window.setFolder(QString::fromStdString(out));
  // The wavelengths are asked once for all 25 GSAS files: a second question would be unanswered.
  Answer(wavelength_dialog::kTemplate, [](QWidget& wavelengths) {
    // These three values must equal the options given to kavit-convert below, or the two sets of
    // outputs are no longer comparable.
    test::Type(wavelengths, wavelength_dialog::kAlpha1, "1.78897");
    test::Type(wavelengths, wavelength_dialog::kAlpha2, "1.79285");
    test::Type(wavelengths, wavelength_dialog::kRatio, "0.5");
    Click(wavelengths, 1);
  });
  ASSERT_TRUE(window.start());
  WaitUntilDone(window);

  // The expected bytes come from running the command-line program on the same inputs, into a
  // folder of its own because the output names are the same. Single quotes protect the paths from
  // the shell, so a path must not contain one itself.
  std::string command = std::string(KAVIT_CONVERT_PATH) +
                        " --quiet --alpha1 1.78897 --alpha2 1.79285 --ratio 0.5 --to uxd -o '" +
                        reference + "'";
  for (const std::string& input : inputs) command += " '" + input + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(window.entries().size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const BatchEntry& entry = window.entries()[i];
    SCOPED_TRACE(entry.input);
    EXPECT_EQ(entry.state, BatchEntry::State::converted) << entry.outcome;
    // Follows the generators: input 8 is a UXD file of 3 + 8 % 7 = 4 points, while a GSAS file has
    // 3 whatever its number.
    EXPECT_EQ(entry.points, i % 2 == 0 ? static_cast<int>(3 + i % 7) : 3);
    const std::string name = std::filesystem::path(entry.input).stem().string() + ".uxd";
    EXPECT_EQ(entry.output, out + "/" + name);
    EXPECT_EQ(ReadFile(entry.output), ReadFile(reference + "/" + name));
  }
  // The answers reached the files that asked.
  EXPECT_NE(ReadFile(out + "/g1.uxd").find("1.78897"), std::string::npos);
  EXPECT_EQ(window.progress().value(), 50);
  EXPECT_EQ(window.progress().maximum(), 50);
  EXPECT_EQ(window.summary().rowCount(), 50);
  // Row 1 is g1.gsa, one of the files that needed the wavelengths; column 2 of the table shows the
  // outcome.
  EXPECT_EQ(window.summary().item(1, 2)->text(), "converted");
}

TEST_F(QtBatchWindow, CancelStopsBetweenFiles) {
  struct Case {
    unsigned threads;
  };
  // One thread makes the result exact; three leave it open how many files are under way when
  // Cancel comes, so only bounds can be checked.
  for (const Case c : {Case{1}, Case{3}}) {
    SCOPED_TRACE(c.threads);
    std::vector<std::string> inputs;
    for (int n = 0; n < 12; ++n) inputs.push_back(file("s" + std::to_string(n) + ".uxd", Uxd(n)));
    // A folder for each thread count, so that outputs of the first round are not taken for those
    // of the second.
    const std::string out = folder("cancel" + std::to_string(c.threads));
    BatchWindow window(toolkit);
    window.setThreads(c.threads);
    window.addFiles(Paths(inputs));
    window.setOutputFormat(Format("gsas"));
    window.setFolder(QString::fromStdString(out));
    std::size_t doneAtCancel = 0;
    window.setProgressHook([&](std::size_t done, std::size_t total) {
      EXPECT_EQ(total, inputs.size());
      // Cancels from inside the progress report of the third finished file, which fixes the moment
      // without any timing.
      if (done == 3) {
        doneAtCancel = done;
        window.cancel();
      }
    });
    Answer(slit_dialog::kTemplate, [](QWidget& slit) { Click(slit, 1); });
    ASSERT_TRUE(window.start());
    WaitUntilDone(window);
    ASSERT_EQ(doneAtCancel, 3U);

    std::size_t converted = 0;
    for (const BatchEntry& entry : window.entries()) {
      SCOPED_TRACE(entry.input);
      // Looks at the disk as well as the state: a cancelled file must not leave an output behind.
      const bool written = std::filesystem::exists(entry.output);
      if (entry.state == BatchEntry::State::converted) {
        ++converted;
        EXPECT_TRUE(written);
      } else {
        EXPECT_EQ(entry.state, BatchEntry::State::cancelled);
        EXPECT_EQ(entry.outcome, "cancelled");
        EXPECT_FALSE(written);
      }
    }
    // The files begun before Cancel are finished; none is begun after it.
    EXPECT_GE(converted, 3U);
    // When the third file is reported, each of the other threads may still be finishing one: three
    // threads give 3 to 5 converted files, one thread gives exactly 3.
    EXPECT_LE(converted, 3U + c.threads - 1);
    if (c.threads == 1) {
      // A single thread takes the files in list order, so the first three are converted and the
      // other nine cancelled.
      for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(window.entries()[i].state == BatchEntry::State::converted, i < 3) << i;
    }
    // Cancelled files do not move the bar, which stays at the number converted.
    EXPECT_EQ(window.progress().value(), static_cast<int>(converted));
  }
}

TEST_F(QtBatchWindow, NoInputAndNoOutputThatExistsIsWrittenOverUnasked) {
  const std::string a = file("a.uxd", Uxd(1));
  const std::string b = file("b.dat", "not read");
  const std::string bUxd = file("b.uxd", Uxd(2));
  const std::string c = file("c.uxd", Uxd(3));
  const std::string other = folder("other");
  WriteFile(other + "/c.uxd", "an older c\r\n");
  const std::string d = file("sub/d.uxd", Uxd(4));
  const std::string d2 = file("d.gsa", Gsas(4));
  struct Case {
    std::string folder;
    bool replace;
    std::vector<std::string> inputs;
    // An empty outcome means that the file is still to be converted; a text is the reason it is
    // skipped.
    std::vector<std::string> outcomes;
    std::size_t existing;  // outputs of files to convert that exist: what the window asks about
  };
  const std::string isInput = "OUTPUT FILE IS THE INPUT FILE";
  const std::vector<Case> cases{
      // The folder of the inputs themselves: each would write itself, b.dat would write b.uxd,
      // which the batch reads.
      {dir.file(""),
       true,
       {a, b, bUxd},
       {isInput, "skipped: the output b.uxd is a file of this batch to be read", isInput},
       0},
      // Two inputs of one name: the later is left.
      {other, false, {d, d2}, {"", "skipped: the output d.uxd is that of an earlier file"}, 0},
      // An existing output: skipped, or replaced when asked to.
      {other, false, {c}, {"skipped: the output c.uxd exists"}, 0},
      {other, true, {c}, {""}, 1},
  };
  for (const Case& k : cases) {
    BatchSettings settings;
    settings.outputFormat = Format("uxd");
    settings.folder = k.folder;
    settings.replaceExisting = k.replace;
    // Planning settles the skips before anything is converted. Allowing replacement does not lift
    // the protection of the batch's own inputs, as the first case shows.
    const std::vector<BatchEntry> plan = PlanBatch(k.inputs, settings);
    ASSERT_EQ(plan.size(), k.outcomes.size());
    // Skipped files do not count: the first case gives 0 although a.uxd and b.uxd exist, the last
    // gives 1 for c.uxd.
    EXPECT_EQ(ExistingOutputs(plan), k.existing);
    for (std::size_t i = 0; i < plan.size(); ++i) {
      SCOPED_TRACE(plan[i].input + " -> " + plan[i].output);
      EXPECT_EQ(plan[i].outcome, k.outcomes[i]);
      EXPECT_EQ(plan[i].state,
                k.outcomes[i].empty() ? BatchEntry::State::waiting : BatchEntry::State::skipped);
    }
  }

  // The window asks once about the outputs that exist; No skips them, and the rest go on.
  BatchWindow window(toolkit);
  // In this folder a.uxd would be new and c.uxd exists, hence the 1 in the question.
  window.addFiles(Paths({a, c}));
  window.setOutputFormat(Format("uxd"));
  window.setFolder(QString::fromStdString(other));
  int asked = 0;
  AnswerWindow<QMessageBox>([&](QMessageBox& question) {
    ++asked;
    EXPECT_TRUE(question.text().startsWith("1 of the output files exist already"));
    question.button(QMessageBox::No)->click();
  });
  ASSERT_TRUE(window.start());
  WaitUntilDone(window);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(window.entries()[0].state, BatchEntry::State::converted);
  EXPECT_EQ(window.entries()[1].state, BatchEntry::State::skipped);
  // Neither the planning with replacement allowed nor the answer No has touched the older file.
  EXPECT_EQ(ReadFile(other + "/c.uxd"), "an older c\r\n");
  EXPECT_EQ(ReadFile(a), Uxd(1));
}

TEST_F(QtBatchWindow, TheSummaryListsEveryFileAndIsSavedAsCsv) {
  const std::string good = file("good.uxd", Uxd(5));
  // The name has a comma and quotes to exercise the CSV quoting; the content announces two steps
  // but holds no counts, so the conversion fails.
  const std::string broken = file("broken, \"bad\".uxd", CrLf({"_STEPCOUNT=2"}));
  // The length is given because the bytes include zeros, at the first of which a plain literal
  // would end.
  const std::string picture = file("p.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  const std::string out = folder("out");
  BatchWindow window(toolkit);
  window.addFiles(Paths({good, broken, picture, good}));  // a file listed twice counts once
  ASSERT_EQ(window.entries().size(), 3U);
  window.setOutputFormat(Format("dbw"));
  window.setFolder(QString::fromStdString(out));
  ASSERT_TRUE(window.start());
  WaitUntilDone(window);

  const auto& entries = window.entries();
  EXPECT_EQ(entries[0].state, BatchEntry::State::converted);
  EXPECT_EQ(entries[0].points, 8);
  EXPECT_FALSE(entries[0].notes.empty());  // DBW keeps no wavelengths
  EXPECT_EQ(entries[1].state, BatchEntry::State::failed);
  // A failed file has -1 points, which the summary writes as an empty field.
  EXPECT_EQ(entries[1].points, -1);
  EXPECT_EQ(entries[2].outcome,
            "no input format: its content looks like a PNG IMAGE file, which is not read here");
  EXPECT_EQ(window.summary().item(2, 2)->text().toStdString(), entries[2].outcome);

  const std::string csv = dir.file("summary.csv");
  ASSERT_TRUE(window.saveSummary(QString::fromStdString(csv)));
  const std::string saved = ReadFile(csv);
  EXPECT_EQ(saved, SummaryCsv(entries));
  // A field with a comma or a quote is quoted, its quotes doubled.
  const std::string brokenLine = "\"" + dir.file("broken, \"\"bad\"\".uxd") + "\",\"" + out +
                                 "/broken, \"\"bad\"\".dbw\",," + entries[1].outcome + ",";
  // The leading line break ties the match to the start of a line; the two commas in a row enclose
  // the empty points field, and the last one is followed by empty notes.
  EXPECT_NE(saved.find("\r\n" + brokenLine), std::string::npos) << saved;
  EXPECT_EQ(saved.substr(0, saved.find("\r\n") + 2), "file,output,points,outcome,notes\r\n");
  EXPECT_NE(saved.find("\r\n" + good + "," + out + "/good.dbw,8,converted,"), std::string::npos);
  // One header line and three entries, the last line ended too.
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 4);
  // Saving does not create a missing folder; it reports failure.
  EXPECT_FALSE(window.saveSummary(QString::fromStdString(dir.file("missing/summary.csv"))));
}

}  // namespace
}  // namespace kavit
