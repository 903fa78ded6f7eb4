/*
 * Converts a list of files with one set of answers and shows how each one ended. On the window's
 * thread, start() plans the outputs, asks the questions and hands copies of the waiting entries to
 * a runner thread, whose workers convert them. Each finished entry is posted back to the window's
 * event loop, so the window's own list and its widgets are changed only on its thread.
 * finishRun(), posted after all results, joins the runner and marks the files never begun as
 * cancelled. While running_ is set the list must keep its rows, because results come back by row
 * number.
 */
#include "ui/qt/batch_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "core/clock.h"
#include "core/codec_questions.h"
#include "core/conversion_driver.h"
#include "core/session.h"
#include "formats/catalog/detection.h"
#include "formats/catalog/format_registry.h"
#include "ui/option_dialogs.h"

namespace kavit {

namespace {

// The order has to match the header labels set in the constructor; kColumnCount stays last because
// it serves as the number of columns.
enum Column { kFileColumn, kPointsColumn, kOutcomeColumn, kNotesColumn, kColumnCount };

// Paths are kept as bytes in the encoding Qt uses for file names; this and ToBytes are the two
// directions between them and QString.
QString FromBytes(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToBytes(const QString& path) {
  const QByteArray bytes = QFile::encodeName(path);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool Exists(const std::string& path) { return QFileInfo::exists(FromBytes(path)); }

// The file an output path names, once written: links and "." resolved where the file exists.
std::string Canonical(const std::string& path) {
  const QFileInfo file(FromBytes(path));
  // canonicalFilePath is empty for a file that does not exist, as an output often does not yet;
  // the absolute path then serves for the comparison.
  const QString canonical = file.canonicalFilePath();
  return ToBytes(canonical.isEmpty() ? file.absoluteFilePath() : canonical);
}

std::string IdOf(FormatIndex format) { return std::string(FormatAt(format).batchId); }

// Questions that answer as their dialogs would open and take note of being asked.
class NotingQuestions final : public CodecQuestions {
 public:
  // The pattern is left as it is; only the fact that the question came up is recorded.
  void askWavelengths(PowderPattern&) override { asked.wavelengths = true; }
  XyInputAnswers askXyInput(PowderPattern&) override {
    asked.xyInput = true;
    return {};
  }
  bool askSlitConfiguration() override {
    asked.slitConfiguration = true;
    return false;
  }
  AsciiOutputAnswers askAsciiOutput(PowderPattern&) override {
    asked.asciiOutput = true;
    return {};
  }
  // Scans and columns leave no note: the proposal is accepted, and no dialog of the batch comes
  // from them.
  std::int32_t askScan(std::int32_t, std::int32_t proposed) override { return proposed; }
  TableColumns askColumns(std::span<const std::string>, TableColumns proposed) override {
    return proposed;
  }
  BatchQuestions asked;
};

// A field of the summary as CSV holds it.
std::string CsvField(std::string_view text) {
  // Only a field with a comma, a quote or a line break needs quoting; others go out unchanged.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    // A quote inside a quoted field is doubled, so a"b is written as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string JoinedNotes(const std::vector<std::string>& notes) {
  std::string joined;
  for (const std::string& note : notes) {
    if (!joined.empty()) joined += "; ";
    joined += note;
  }
  return joined;
}

QString StateText(const BatchEntry& entry) {
  // A waiting entry has no outcome text yet, so its state is named instead.
  return entry.state == BatchEntry::State::waiting ? QStringLiteral("waiting")
                                                   : QString::fromStdString(entry.outcome);
}

}  // namespace

std::string BatchOutputPath(std::string_view input, std::string_view folder, FormatIndex format) {
  const std::string_view name = FileNamePart(input);
  const std::string_view stem = name.substr(0, name.find('.'));
  const std::string_view extension = FormatAt(format).filterPattern.substr(1);  // "*.gsa"
  std::string path(folder);
  // An empty folder gets no slash, which would turn the name into a path at the root.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(stem) + std::string(extension);
}

// Gives one entry for each input, in the same order, which lets the window use the index as its
// table row. Files are compared by canonical path, so two spellings of one existing file count as
// the same. Entries that pass all tests keep their initial state.
std::vector<BatchEntry> PlanBatch(std::span<const std::string> inputs,
                                  const BatchSettings& settings) {
  std::set<std::string> readFiles;
  // All inputs are gathered before any output is judged, so that an early file cannot overwrite
  // one that comes later in the list.
  for (const std::string& input : inputs) readFiles.insert(Canonical(input));
  std::set<std::string> written;
  std::vector<BatchEntry> entries;
  for (const std::string& input : inputs) {
    BatchEntry entry;
    entry.input = input;
    entry.output = BatchOutputPath(input, settings.folder, settings.outputFormat);
    const std::string target = Canonical(entry.output);
    const auto skip = [&entry](std::string why) {
      entry.state = BatchEntry::State::skipped;
      entry.outcome = std::move(why);
    };
    if (readFiles.count(target) != 0) {
      skip(target == Canonical(input)
               ? std::string(kOutputIsInput)
               : "skipped: the output " + std::string(FileNamePart(entry.output)) +
                     " is a file of this batch to be read");
    } else if (!written.insert(target).second) {
      // The insertion both tests and claims the output. The claim holds even when the entry is
      // then skipped because its output exists, so a later file with the same output is reported
      // here.
      skip("skipped: the output " + std::string(FileNamePart(entry.output)) +
           " is that of an earlier file");
    } else if (!settings.replaceExisting && Exists(entry.output)) {
      skip("skipped: the output " + std::string(FileNamePart(entry.output)) + " exists");
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Skipped entries write nothing, so their outputs are not counted.
std::size_t ExistingOutputs(std::span<const BatchEntry> entries) {
  return static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [](const BatchEntry& e) {
        return e.state == BatchEntry::State::waiting && Exists(e.output);
      }));
}

// Runs on the worker threads: it changes nothing but the given entry and only reads the settings,
// which the workers share.
void ConvertEntry(BatchEntry& entry, const BatchSettings& settings) {
  const InputFormatChoice choice = ChooseInputFormat(entry.input);
  // Indexes below kFirstRealFormat name no format to read with. The entry fails before ConvertFile
  // is called, so no output is begun for it.
  if (choice.chosen < kFirstRealFormat) {
    entry.state = BatchEntry::State::failed;
    entry.outcome = "no input format: ";
    entry.outcome += choice.content.lookAlike.empty()
                         ? std::string("its content fits no format read here")
                         : "its content looks like a " + std::string(choice.content.lookAlike) +
                               " file, which is not read here";
    return;
  }
  const ConvertOptions options{.from = IdOf(choice.chosen),
                               .to = IdOf(settings.outputFormat),
                               .read = settings.read,
                               .write = settings.write,
                               .keepPoints = false};
  const ConvertResult result = ConvertFile(entry.input, entry.output, options);
  // Minus one means that the file could not be read and shows as an empty cell. A file that was
  // read but could not be written still shows its points.
  entry.points = result.read.ok() ? static_cast<std::int32_t>(result.points) : -1;
  entry.notes = result.notes();
  entry.state = result.ok() ? BatchEntry::State::converted : BatchEntry::State::failed;
  entry.outcome = result.ok() ? std::string("converted") : result.message;
}

// Finds out which dialogs the batch needs by a trial run with questions that only take notes. One
// waiting file stands for each input format, so ten files in two formats cost two reads; the
// output format is tried once.
BatchQuestions QuestionsOfBatch(std::span<const BatchEntry> entries, FormatIndex outputFormat) {
  NotingQuestions questions;
  const SystemClock clock;
  auto session = std::make_unique<Session>(questions, clock);
  std::set<FormatIndex> seen;
  for (const BatchEntry& entry : entries) {
    if (entry.state != BatchEntry::State::waiting) continue;
    const FormatIndex format = ChooseInputFormat(entry.input).chosen;
    if (format < kFirstRealFormat || !seen.insert(format).second) continue;
    if (!session->inputChannel.openForReading(entry.input)) continue;
    ReadInput(*session, FormatAt(format));
  }
  // A small scan of three points, written into memory, tells what the output format asks.
  PowderPattern& pattern = session->pattern;
  // The three points fit the range: 10.00 plus two steps of 0.02 is 10.04. These values replace
  // what the trial reads left in those fields of the shared pattern.
  pattern.twoThetaStart = 10.0F;
  pattern.twoThetaStep = 0.02F;
  pattern.twoThetaEnd = 10.04F;
  pattern.pointCount = 3;
  pattern.countTime = 1.0F;
  pattern.wavelength1 = 1.5406F;
  pattern.intensities[0] = pattern.intensities[1] = pattern.intensities[2] = 100.0F;
  // The output goes to memory and is discarded, so the trial leaves no file behind.
  session->outputChannel.openMemoryOutput("questions");
  WriteOutput(*session, FormatAt(outputFormat));
  session->outputChannel.discard();
  return questions.asked;
}

// Only the questions noted in the trial are put; settings that belong to the others stay as they
// came in.
void AskBatchQuestions(DialogToolkit& toolkit, const BatchQuestions& questions,
                       BatchSettings& settings) {
  // Each dialog opens as for a single file and fills a pattern of its own; its values become
  // the answers every file of the batch is converted with.
  auto scratch = std::make_unique<PowderPattern>();
  if (questions.xyInput) {
    const XyInputAnswers xy = XyInputDialog(toolkit, *scratch);
    // A title left blank sets nothing, so read.title keeps the value it had.
    if (!scratch->title.trimmed().empty())
      settings.read.title = std::string(scratch->title.trimmed());
    // Never zero here: the dialog has already turned an empty or zero time into one second.
    settings.read.countTime = scratch->countTime;
    settings.read.headerLines = xy.headerLineCount;
    settings.read.readSigma = xy.readSigma;
  }
  if (questions.wavelengths) {
    WavelengthDialog(toolkit, *scratch);
    settings.read.alpha1 = scratch->wavelength1;
    settings.read.alpha2 = scratch->wavelength2;
    settings.read.ratio = scratch->intensityRatio;
  }
  if (questions.asciiOutput) {
    // An empty title keeps each scan's own.
    scratch->title = FixedText<60>();
    const AsciiOutputAnswers ascii = AsciiOutputDialog(toolkit, *scratch);
    settings.write.titleLine = ascii.writeTitle;
    settings.write.sigmaColumn = ascii.writeSigma;
    // A title is passed on only when the title line is wanted and the box holds more than blanks.
    if (ascii.writeTitle && !scratch->title.trimmed().empty())
      settings.write.title = std::string(scratch->title.trimmed());
  }
  if (questions.slitConfiguration) settings.write.renormalise = SlitConfigurationDialog(toolkit);
}

// Lines end in CR LF, and each entry gives one line whatever its state. Points below zero are
// unknown and leave their field empty.
std::string SummaryCsv(std::span<const BatchEntry> entries) {
  std::string csv = "file,output,points,outcome,notes\r\n";
  for (const BatchEntry& entry : entries) {
    csv += CsvField(entry.input) + ',' + CsvField(entry.output) + ',' +
           (entry.points >= 0 ? std::to_string(entry.points) : std::string()) + ',' +
           CsvField(entry.state == BatchEntry::State::waiting ? "waiting" : entry.outcome) + ',' +
           CsvField(JoinedNotes(entry.notes)) + "\r\n";
  }
  return csv;
}

// The widgets get the window as parent, so Qt deletes them with it. hardware_concurrency may
// return 0 when the number is unknown, hence the lower bound of one thread.
BatchWindow::BatchWindow(DialogToolkit& toolkit, QWidget* parent)
    : QDialog(parent),
      toolkit_(toolkit),
      format_(new QComboBox(this)),
      folder_(new QLineEdit(this)),
      summary_(new QTableWidget(0, kColumnCount, this)),
      progress_(new QProgressBar(this)),
      add_(new QPushButton(QStringLiteral("Add files..."), this)),
      convert_(new QPushButton(QStringLiteral("Convert"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      save_(new QPushButton(QStringLiteral("Save summary as CSV..."), this)),
      threads_(std::max(1U, std::thread::hardware_concurrency())) {
  setWindowTitle(QStringLiteral("KAVIT 2.10: Convert several files"));
  for (const FormatIndex format : ListFormats(FormatList::output)) {
    // Entries that are no real format, or have no writer, cannot be an output and are left out of
    // the box.
    if (format < kFirstRealFormat || FormatAt(format).write == nullptr) continue;
    // The format index goes along as item data, because rows and indexes differ once entries are
    // left out; start() and setOutputFormat() go by this data, not by the row.
    format_->addItem(FromBytes(FormatAt(format).listText), format);
  }
  auto* choose = new QPushButton(QStringLiteral("Choose..."), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);

  auto* target = new QHBoxLayout;
  target->addWidget(new QLabel(QStringLiteral("Output format:"), this));
  target->addWidget(format_);
  target->addSpacing(12);
  target->addWidget(new QLabel(QStringLiteral("Folder:"), this));
  target->addWidget(folder_, 1);
  target->addWidget(choose);

  summary_->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Points"),
                                       QStringLiteral("Outcome"), QStringLiteral("Notes")});
  // The cells only mirror the entries, so text typed into them would be lost at the next update.
  summary_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  summary_->setSelectionBehavior(QAbstractItemView::SelectRows);
  summary_->verticalHeader()->hide();
  QHeaderView& header = *summary_->horizontalHeader();
  header.setSectionResizeMode(kFileColumn, QHeaderView::ResizeToContents);
  header.setSectionResizeMode(kPointsColumn, QHeaderView::ResizeToContents);
  header.resizeSection(kOutcomeColumn, 250);
  header.setStretchLastSection(true);
  summary_->verticalHeader()->setDefaultSectionSize(summary_->fontMetrics().height() + 8);
  summary_->setWordWrap(false);
  // The range is 0 to 1 rather than 0 to 0, which Qt would draw as a busy bar.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setFormat(QStringLiteral("%v of %m files"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_);
  buttons->addWidget(save_);
  buttons->addStretch(1);
  buttons->addWidget(convert_);
  buttons->addWidget(cancel_);
  buttons->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(target);
  layout->addWidget(summary_, 1);
  layout->addWidget(progress_);
  layout->addLayout(buttons);
  resize(760, 420);

  connect(choose, &QPushButton::clicked, this, [this] { chooseFolder(); });
  connect(add_, &QPushButton::clicked, this, [this] { chooseFiles(); });
  connect(convert_, &QPushButton::clicked, this, [this] { start(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
  connect(save_, &QPushButton::clicked, this, [this] { saveSummaryAs(); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  updateButtons();
}

// The runner and its workers use members of this window, so they have to end before those are
// destroyed; destroying a joinable std::thread would also end the program. Files already begun are
// finished first, so this may take a while.
BatchWindow::~BatchWindow() {
  stop_ = true;
  if (runner_.joinable()) runner_.join();
}

// Does nothing during a run, because the workers' results are stored by row. A path already in the
// list is passed over, compared byte for byte.
void BatchWindow::addFiles(const QStringList& files) {
  if (running_) return;
  for (const QString& file : files) {
    BatchEntry entry;
    entry.input = ToBytes(file);
    if (std::any_of(entries_.begin(), entries_.end(),
                    [&entry](const BatchEntry& e) { return e.input == entry.input; })) {
      continue;
    }
    // The first file added sets the output folder when none is given; later files leave it alone.
    if (folder_->text().isEmpty()) folder_->setText(QFileInfo(file).absolutePath());
    // The entry has to be in the list before its row is added, because addRow ends in showEntry,
    // which reads it from there.
    entries_.push_back(entry);
    addRow(entries_.back());
  }
  updateButtons();
}

void BatchWindow::setOutputFormat(FormatIndex format) {
  // findData gives -1 for a format that is not offered, and the present choice then stays.
  const int row = format_->findData(format);
  if (row >= 0) format_->setCurrentIndex(row);
}

void BatchWindow::setFolder(const QString& folder) { folder_->setText(folder); }

// Appends the row at the end, which keeps table rows and list indexes equal as long as each entry
// is added to both.
void BatchWindow::addRow(const BatchEntry& entry) {
  const int row = summary_->rowCount();
  summary_->insertRow(row);
  // Every cell gets its item now, because the code that fills them later uses item() without
  // testing for null. The table owns the items.
  for (int column = 0; column < kColumnCount; ++column)
    summary_->setItem(row, column, new QTableWidgetItem);
  summary_->item(row, kFileColumn)->setText(QFileInfo(FromBytes(entry.input)).fileName());
  summary_->item(row, kFileColumn)->setToolTip(FromBytes(entry.input));
  showEntry(static_cast<std::size_t>(row));
}

// Must run on the window's thread. It leaves the file column alone: addRow writes that once, and
// the input of a row does not change.
void BatchWindow::showEntry(std::size_t row) {
  const BatchEntry& entry = entries_[row];
  const int r = static_cast<int>(row);
  summary_->item(r, kPointsColumn)
      ->setText(entry.points >= 0 ? QString::number(entry.points) : QString());
  summary_->item(r, kOutcomeColumn)->setText(StateText(entry));
  summary_->item(r, kOutcomeColumn)->setToolTip(StateText(entry));
  QString notes;
  for (const std::string& note : entry.notes) {
    if (!notes.isEmpty()) notes += QStringLiteral("; ");
    notes += QString::fromStdString(note);
  }
  summary_->item(r, kNotesColumn)->setText(notes);
  summary_->item(r, kNotesColumn)->setToolTip(notes);
}

// Whatever could alter the list or the settings is off during a run, when only Cancel is on. Has
// to be called after each change of running_ or of the list being empty.
void BatchWindow::updateButtons() {
  add_->setEnabled(!running_);
  format_->setEnabled(!running_);
  folder_->setEnabled(!running_);
  convert_->setEnabled(!running_ && !entries_.empty() && format_->count() > 0);
  cancel_->setEnabled(running_);
  save_->setEnabled(!running_ && !entries_.empty());
}

// Returns true once the runner has been started. Until the user has settled the question about
// existing files the plan is a local value, so every early return leaves the list as it was.
bool BatchWindow::start() {
  if (running_ || entries_.empty() || format_->currentIndex() < 0) return false;
  BatchSettings settings;
  settings.outputFormat = format_->currentData().toInt();
  settings.folder = ToBytes(folder_->text());
  if (!QFileInfo(folder_->text()).isDir()) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("%1 is not a folder.").arg(folder_->text()));
    return false;
  }
  std::vector<std::string> inputs;
  for (const BatchEntry& entry : entries_) inputs.push_back(entry.input);
  // Outputs that exist already are asked about once for the whole batch: replaced, or their
  // files skipped.
  settings.replaceExisting = true;
  // Planned first as if replacing were allowed, so that existing outputs stay waiting and can be
  // counted. With five files of which two have outputs, the question names two; after No, the
  // second plan skips those and leaves three.
  std::vector<BatchEntry> planned = PlanBatch(inputs, settings);
  if (const std::size_t existing = ExistingOutputs(planned); existing > 0) {
    const auto answer = QMessageBox::question(
        this, windowTitle(),
        QStringLiteral("%1 of the output files exist already in %2.\nReplace them? (No: skip "
                       "those files)")
            .arg(existing)
            .arg(folder_->text()),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
    if (answer == QMessageBox::Cancel) return false;
    settings.replaceExisting = answer == QMessageBox::Yes;
    if (!settings.replaceExisting) planned = PlanBatch(inputs, settings);
  }
  // Works on the final plan, so skipped files raise no questions. All dialogs are finished before
  // the runner starts.
  AskBatchQuestions(toolkit_, QuestionsOfBatch(planned, settings.outputFormat), settings);

  // The whole list is replaced, so starting again plans every file anew, including those converted
  // or cancelled before. The plan keeps the order of the inputs, so the rows still fit.
  entries_ = std::move(planned);
  std::vector<Job> waiting;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // A job carries its row and a copy of the entry; the workers never touch the window's list.
    if (entries_[i].state == BatchEntry::State::waiting) waiting.emplace_back(i, entries_[i]);
    showEntry(i);
  }
  progress_->setRange(0, static_cast<int>(waiting.size()));
  progress_->setValue(0);
  // Cleared before the thread starts; a flag left over from a cancelled batch would make the
  // workers leave at once.
  stop_ = false;
  running_ = true;
  updateButtons();
  // Assigning to a std::thread that is still joinable ends the program, so an earlier runner is
  // joined first.
  if (runner_.joinable()) runner_.join();
  // Settings and jobs are moved into the thread's function, which therefore needs nothing from
  // this call after it returns.
  runner_ = std::thread([this, settings = std::move(settings), waiting = std::move(waiting)] {
    run(settings, waiting);
  });
  return true;
}

// On the runner thread: the files on up to threads_ threads of their own, each taking the next
// file not yet begun until none is left or the batch is stopped. The entries are the runner's
// copies; each one's end reaches the window's own list through the window's event loop.
void BatchWindow::run(BatchSettings settings, std::vector<Job> jobs) {
  std::atomic<std::size_t> next{0};
  std::size_t done = 0;
  const std::size_t total = jobs.size();
  const auto work = [&] {
    // Tested only between files: a conversion already begun runs to its end.
    while (!stop_) {
      // The atomic increment gives each index to one worker only, so the jobs themselves need no
      // lock. The counter may pass the total: five files on three workers leave it at eight, one
      // extra draw for each worker that stops.
      const std::size_t taken = next++;
      if (taken >= total) return;
      auto& [row, entry] = jobs[taken];
      ConvertEntry(entry, settings);
      // Held to the end of this turn, so that the count, the posting of the result and the hook
      // happen for one file at a time and the hook sees done rise by one.
      const std::lock_guard lock(finished_);
      ++done;
      // The row and the entry are copied into the call, since the jobs may be gone when the event
      // loop gets to it. The queued connection runs it on the window's thread, where the list and
      // the table may be changed.
      QMetaObject::invokeMethod(
          this,
          [this, row = row, entry = entry] {
            entries_[row] = entry;
            showEntry(row);
            progress_->setValue(progress_->value() + 1);
          },
          Qt::QueuedConnection);
      // Called on a worker thread with the lock held, so a slow hook holds up the other workers,
      // and it must not touch widgets.
      if (progressHook_) progressHook_(done, total);
    }
  };
  {
    // No more threads than files, yet at least one: eight allowed threads and three files make
    // three, and an empty batch makes one that returns at once.
    const std::size_t threads = std::min<std::size_t>(threads_, std::max<std::size_t>(total, 1));
    // The jthreads join as the pool is destroyed, while the counters and the work function they
    // refer to still exist.
    std::vector<std::jthread> pool;
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  }  // every worker joined
  // Posted after all workers have ended, so it comes behind their results in the event queue. An
  // entry still waiting when it runs was therefore never begun.
  QMetaObject::invokeMethod(
      this, [this] { finishRun(); }, Qt::QueuedConnection);
}

void BatchWindow::finishRun() {
  // The runner has nothing left to do after posting this call, so the join is short.
  if (runner_.joinable()) runner_.join();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].state != BatchEntry::State::waiting) continue;
    entries_[i].state = BatchEntry::State::cancelled;
    entries_[i].outcome = "cancelled";
    showEntry(i);
  }
  running_ = false;
  updateButtons();
  // Only after running_ is cleared; closeEvent would otherwise refuse the close again.
  if (closeWhenStopped_) close();
}

void BatchWindow::closeEvent(QCloseEvent* event) {
  // A batch running is stopped between files first; the window goes once it has stopped.
  if (running_) {
    cancel();
    closeWhenStopped_ = true;
    // Ignoring the event keeps the window open while workers still use it; finishRun() calls
    // close() again when they are done.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void BatchWindow::chooseFolder() {
  const QString folder = QFileDialog::getExistingDirectory(
      this, QStringLiteral("Folder for the converted files"), folder_->text());
  // The path is empty when the user cancels, and the folder then stays.
  if (!folder.isEmpty()) folder_->setText(folder);
}

void BatchWindow::chooseFiles() {
  const QStringList files =
      QFileDialog::getOpenFileNames(this, QStringLiteral("Files to convert"), folder_->text());
  addFiles(files);
}

// QSaveFile writes to a temporary file and puts it in place on commit. Returning early leaves an
// existing summary untouched.
bool BatchWindow::saveSummary(const QString& path) const {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const std::string csv = SummaryCsv(entries_);
  // A short write counts as a failure, so a cut-off summary is never committed.
  if (file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()))
    return false;
  return file.commit();
}

void BatchWindow::saveSummaryAs() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save the summary"),
      QDir(folder_->text()).filePath(QStringLiteral("summary.csv")), QStringLiteral("CSV (*.csv)"));
  if (path.isEmpty()) return;
  if (!saveSummary(path)) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("The summary could not be saved as %1.").arg(path));
  }
}

}  // namespace kavit
