#pragma once

#include <QDialog>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/format_info.h"
#include "kavit/kavit.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kavit {

class DialogToolkit;

// One file of a batch and what came of it.
struct BatchEntry {
  enum class State { waiting, converted, failed, skipped, cancelled };
  std::string input;
  std::string output;  // empty when none could be named
  State state = State::waiting;
  std::int32_t points = -1;  // of the scan read; -1 when none was read
  std::string outcome;       // "converted", the failure's message, or why the file was left out
  std::vector<std::string> notes;
};

// What a batch converts into, with the answers to the questions its formats ask, given once
// for every file.
struct BatchSettings {
  FormatIndex outputFormat = 0;
  std::string folder;
  ReadAnswers read{};
  WriteAnswers write{};
  bool replaceExisting = false;  // else an output that exists already is left, and its file skipped
};

// The output of an input in a folder, named as kavit-convert -o names it: the input's file name
// up to its first full stop, with the output format's extension.
std::string BatchOutputPath(std::string_view input, std::string_view folder, FormatIndex format);

// Names every input's output. Before anything runs, an entry is left out (skipped) when its
// output would be written over: an input of the batch (its own included), the output of an
// earlier input, or a file that exists already, unless the settings replace those.
std::vector<BatchEntry> PlanBatch(std::span<const std::string> inputs,
                                  const BatchSettings& settings);

// How many outputs of a plan's files still to convert exist already.
std::size_t ExistingOutputs(std::span<const BatchEntry> entries);

// Converts one waiting entry as kavit-convert converts a file into a folder: its format told by
// its name and content, the library's ConvertFile with the batch's answers.
void ConvertEntry(BatchEntry& entry, const BatchSettings& settings);

// The questions conversions of these files into a format ask, found by reading the first file of
// each input format, and writing a small scan in the output format, into memory with questions
// that only take note.
struct BatchQuestions {
  bool wavelengths = false;
  bool xyInput = false;
  bool slitConfiguration = false;
  bool asciiOutput = false;
};
BatchQuestions QuestionsOfBatch(std::span<const BatchEntry> entries, FormatIndex outputFormat);

// Asks the questions once, in the option dialogs of the single conversion, and keeps the
// answers for every file of the batch.
void AskBatchQuestions(DialogToolkit& toolkit, const BatchQuestions& questions,
                       BatchSettings& settings);

// The summary as CSV: file, output, points, outcome, notes (joined by "; "), one line per file
// under a heading line; a field with a comma, a quote or a line end is quoted.
std::string SummaryCsv(std::span<const BatchEntry> entries);

// The window that converts several files into one format and one folder, on every processor: a
// progress bar, Cancel (which stops between files: a file begun is finished, none is begun
// after), and the summary of every file, which can be saved as CSV.
class BatchWindow final : public QDialog {
 public:
  BatchWindow(DialogToolkit& toolkit, QWidget* parent = nullptr);
  ~BatchWindow() override;
  BatchWindow(const BatchWindow&) = delete;
  BatchWindow& operator=(const BatchWindow&) = delete;

  // Adds files to convert (a file listed already is not added twice); the folder starts as the
  // first file's.
  void addFiles(const QStringList& files);
  void setOutputFormat(FormatIndex format);
  void setFolder(const QString& folder);
  // How many files are converted side by side (default: one per processor).
  void setThreads(unsigned threads) { threads_ = threads < 1 ? 1 : threads; }
  // Called on the converting thread after each file, one call at a time, with how many are done
  // and how many there are; before the next file is begun. What it calls (cancel()) takes effect
  // before any file is begun after it.
  void setProgressHook(std::function<void(std::size_t done, std::size_t total)> hook) {
    progressHook_ = std::move(hook);
  }

  // Convert: plans the batch, asks about outputs that exist already and the questions of the
  // formats once, then converts on threads of its own. False when nothing was started.
  bool start();
  // Stops between files; may be called from any thread.
  void cancel() { stop_ = true; }
  bool running() const { return running_; }
  // Every file listed, with what came of it so far.
  const std::vector<BatchEntry>& entries() const { return entries_; }
  bool saveSummary(const QString& path) const;

  QProgressBar& progress() { return *progress_; }
  QTableWidget& summary() { return *summary_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void addRow(const BatchEntry& entry);
  void showEntry(std::size_t row);
  void finishRun();
  void updateButtons();
  void chooseFolder();
  void chooseFiles();
  void saveSummaryAs();
  // A file to convert: its row, and the runner's copy of its entry.
  using Job = std::pair<std::size_t, BatchEntry>;
  void run(BatchSettings settings, std::vector<Job> jobs);

  DialogToolkit& toolkit_;
  QComboBox* format_;
  QLineEdit* folder_;
  QTableWidget* summary_;
  QProgressBar* progress_;
  QPushButton* add_;
  QPushButton* convert_;
  QPushButton* cancel_;
  QPushButton* save_;
  std::vector<BatchEntry> entries_;
  unsigned threads_;
  std::function<void(std::size_t, std::size_t)> progressHook_;
  std::atomic<bool> stop_{false};
  bool running_ = false;
  bool closeWhenStopped_ = false;
  std::mutex finished_;  // one file's end reported at a time
  std::thread runner_;
};

}  // namespace kavit
