/*
 * Carries out the library's public calls: reading, writing and converting scans, detecting formats
 * and finding the step of listed positions. A reading or writing settles its format, builds a Run
 * with a session of its own, opens the channel and lets ReadInput or WriteOutput work on the
 * session's pattern. ScanOf and FillPattern copy between that pattern and the caller's Scan.
 * ConvertFile uses one session for both halves, so the pattern goes from reader to writer without
 * passing through a Scan. Failures come back as a status and message in the result.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/answer_questions.h"
#include "core/clock.h"
#include "core/conversion_driver.h"
#include "core/conversion_losses.h"
#include "core/session.h"
#include "formats/catalog/detection.h"
#include "formats/catalog/format_registry.h"
#include "formats/support/listed_positions.h"
#include "formats/support/scan_input.h"
#include "kavit/kavit.h"

namespace kavit {

namespace {

// ScanFault admits up to kMostPoints points, and FillPattern then copies them into the pattern
// with no check of its own, so the two limits have to agree.
static_assert(kMostPoints == PowderPattern::kCapacity);

// Where a reading takes its bytes from: a file, or bytes in memory under a file's name.
struct Input {
  // Both members are views: the caller's path and bytes must last until the call is done.
  std::string_view path;                  // the file, or the name the bytes go by
  // Being set is what counts, not being non-empty: zero bytes in memory are still read from
  // memory.
  std::optional<std::string_view> bytes;  // set: read these, never the file
};

// Converts by number, so an entry added to or moved in one enum must be matched in the other.
Status StatusOf(ConversionStatus status) { return static_cast<Status>(status); }

// An index below the first real format stands for no format and gives an empty id, which is how a
// Detection reports that nothing was found.
std::string_view IdOf(FormatIndex format) {
  return format >= kFirstRealFormat ? FormatAt(format).batchId : std::string_view();
}

// A session of its own for every call: nothing is shared between two calls, and fields that a
// reader does not set start as a new program's do.
struct Run {
  Run(const ReadAnswers& read, const WriteAnswers& write)
      : questions(read, write), session(std::make_unique<Session>(questions, clock)) {
    // AnswerQuestions::askScan just returns the number proposed to it, so the wanted scan has to
    // be given to the session here.
    session->scanNumber = read.scan;
  }
  // `questions` and `clock` must stay declared before `session`: members are built in this order
  // and destroyed in reverse, and the session's constructor is given both.
  AnswerQuestions questions;
  SystemClock clock;
  std::unique_ptr<Session> session;
};

// The pattern read, as a Scan: its points, and its sigmas where it has any; or without them.
enum class Points { kept, left };
Scan ScanOf(const Session& session, Points points = Points::kept) {
  const PowderPattern& pattern = session.pattern;
  Scan scan;
  // Text and points are copied, because the session ends with the call while the Scan goes to the
  // caller.
  scan.title = std::string(pattern.title.trimmed());
  scan.twoThetaStart = pattern.twoThetaStart;
  scan.twoThetaStep = pattern.twoThetaStep;
  scan.twoThetaEnd = pattern.twoThetaEnd;
  // With Points::left both vectors stay empty, though the range, wavelengths and title are filled
  // in.
  if (points == Points::kept) {
    const auto held = static_cast<std::ptrdiff_t>(PointsHeld(pattern));
    scan.intensities.assign(pattern.intensities.begin(), pattern.intensities.begin() + held);
    const auto sigmas = std::span(pattern.sigmas).first(static_cast<std::size_t>(held));
    // The pattern has no flag for missing sigmas; all zeros mean there are none. One value other
    // than zero is enough to keep the whole column, zeros included.
    if (std::any_of(sigmas.begin(), sigmas.end(), [](float s) { return s != 0.0F; })) {
      scan.sigmas.assign(sigmas.begin(), sigmas.end());
    }
  }
  scan.alpha1 = pattern.wavelength1;
  scan.alpha2 = pattern.wavelength2;
  scan.ratio = pattern.intensityRatio;
  scan.countTime = pattern.countTime;
  scan.source = std::string(session.selection.inputPath.trimmed());
  return scan;
}

// Why a Scan cannot be written, when it cannot.
std::optional<std::pair<Status, std::string>> ScanFault(const Scan& scan) {
  // Must pass before FillPattern, whose copies and 32-bit point count rely on these limits.
  const std::size_t points = scan.intensities.size();
  if (points > static_cast<std::size_t>(kMostPoints)) {
    return std::pair(Status::tooManyPoints,
                     "NO. DATA EXCEEDED MAXIMUM OF " + std::to_string(kMostPoints));
  }
  if (points == 0) return std::pair(Status::invalidScan, std::string("THE SCAN HOLDS NO POINTS"));
  // No sigmas at all is fine, but a partial column is not: 5 points with 4 sigmas are refused.
  if (!scan.sigmas.empty() && scan.sigmas.size() != points) {
    return std::pair(Status::invalidScan, "THE SCAN HOLDS " + std::to_string(points) +
                                              " POINTS BUT " + std::to_string(scan.sigmas.size()) +
                                              " SIGMAS");
  }
  return std::nullopt;
}

// The reverse of ScanOf, for a scan that ScanFault has accepted.
void FillPattern(Session& session, const Scan& scan) {
  PowderPattern& pattern = session.pattern;
  pattern.title.assign(scan.title);
  pattern.twoThetaStart = scan.twoThetaStart;
  pattern.twoThetaStep = scan.twoThetaStep;
  pattern.twoThetaEnd = scan.twoThetaEnd;
  pattern.pointCount = static_cast<std::int32_t>(scan.intensities.size());
  std::copy(scan.intensities.begin(), scan.intensities.end(), pattern.intensities.begin());
  // Zeros first, so that a scan without sigmas leaves a column that reads as none.
  pattern.sigmas.fill(0.0F);
  std::copy(scan.sigmas.begin(), scan.sigmas.end(), pattern.sigmas.begin());
  pattern.wavelength1 = scan.alpha1;
  pattern.wavelength2 = scan.alpha2;
  pattern.intensityRatio = scan.ratio;
  pattern.countTime = scan.countTime;
  pattern.maxPoints = PowderPattern::kCapacity;
  // The scan's source takes the place of an input path, the same field from which ScanOf fills it.
  session.selection.inputPath.assign(scan.source);
}

// The first bytes of an input, as detection looks at them.
FileSample SampleOfInput(std::string_view bytes, std::string& window) {
  // The copy is put in the caller's string, so it still exists while the sample is being looked
  // at. substr shortens the count itself when the input is smaller than the window.
  window.assign(bytes.substr(0, kDetectionWindow));
  // The second argument tells whether the sample is the whole input; an input of exactly the
  // window's size counts as whole.
  return SampleOf(window, bytes.size() <= kDetectionWindow);
}

InputFormatChoice ChooseFor(const Input& input) {
  // A file is left to detection to open by its path. Bytes in memory are judged by the name they
  // were given and by their own first part, with no file touched.
  if (!input.bytes) return ChooseInputFormat(input.path);
  std::string window;
  return ChooseInputFormatOf(FileNamePart(input.path), SampleOfInput(*input.bytes, window));
}

// The format to read an input with: the one named, else the one its name and content choose.
std::optional<FormatIndex> InputFormat(const Input& input, std::string_view named, Status& status,
                                       std::string& message) {
  // A named format is taken without looking at the content, and an unknown name is an error rather
  // than a reason to fall back on detection. `status` and `message` are written on failure and
  // left alone on success.
  if (!named.empty()) {
    if (const auto format = FormatByBatchId(named, FormatList::input)) return format;
    status = Status::noFormat;
    message = "UNKNOWN INPUT FORMAT '" + std::string(named) + "'";
    return std::nullopt;
  }
  const InputFormatChoice choice = ChooseFor(input);
  if (choice.chosen >= kFirstRealFormat) return choice.chosen;
  status = Status::noFormat;
  message = "NO FORMAT READS THIS FILE";
  // The content may be recognised as a kind of file that has no reader here; saying so helps more
  // than a bare refusal.
  if (!choice.content.lookAlike.empty()) {
    message += ": IT LOOKS LIKE A " + std::string(choice.content.lookAlike) + " FILE";
  }
  return std::nullopt;
}

// The format to write with: the one named, else the one the output's extension names.
std::optional<FormatIndex> OutputFormat(std::string_view path, std::string_view named,
                                        Status& status, std::string& message) {
  // There is no content to judge an output by, so without a named format the extension decides
  // alone.
  if (named.empty()) {
    const FormatIndex format =
        ExtensionToFormat(ExtensionOf(FileNamePart(path)), FormatList::output);
    if (format >= kFirstRealFormat) return format;
    status = Status::noFormat;
    message = "NO OUTPUT FORMAT FOR THIS FILE NAME";
    return std::nullopt;
  }
  if (const auto format = FormatByBatchId(named, FormatList::output)) return format;
  // Separates a format that is known for reading but not listed for writing from a name that is
  // not known at all.
  if (FormatByBatchId(named, FormatList::input)) {
    status = Status::notAvailable;
    message = "THIS DATA FORMAT NOT YET AVAILABLE";
  } else {
    status = Status::noFormat;
    message = "UNKNOWN OUTPUT FORMAT '" + std::string(named) + "'";
  }
  return std::nullopt;
}

// Opens the input as the main dialog opens a chosen file: a path the record cannot hold is not
// opened.
bool OpenInput(Session& session, const Input& input) {
  if (input.bytes) {
    session.inputChannel.openInMemory(*input.bytes, input.path);
  } else if (input.path.size() > FixedText<512>::size() ||
             !session.inputChannel.openForReading(input.path)) {
    // An overlong path is refused rather than stored cut short, and the selection is left
    // untouched when opening fails.
    return false;
  }
  session.selection.inputPath.assign(input.path);
  session.selection.inputChosen = 1;
  return true;
}

// Empties the report's texts and notes into the result. The format and the scan are not part of
// the report, so the callers set them.
void TakeReport(ReadResult& result, ReadReport&& report) {
  result.status = StatusOf(report.status);
  result.message = std::move(report.message);
  result.line = report.line;
  result.reason = std::move(report.refusal);
  result.notes = std::move(report.notes);
}

// Stops at the first failure: no format, then no input, then a refused reading.
ReadResult Read(const Input& input, const ReadOptions& options) {
  ReadResult result;
  const std::optional<FormatIndex> format =
      InputFormat(input, options.format, result.status, result.message);
  if (!format) return result;
  // Set before opening, so that a result that fails later still tells which format was chosen.
  result.format = std::string(IdOf(*format));
  Run run(options.answers, {});
  Session& session = *run.session;
  if (!OpenInput(session, input)) {
    result.status = Status::cannotOpenInput;
    result.message = std::string(kInputOpenError);
    return result;
  }
  session.selection.inputFormat = *format;
  TakeReport(result, ReadInput(session, FormatAt(*format), ExplainRefusal));
  // The scan is filled in after a successful reading; a failed one does not hand out a half-filled
  // pattern.
  if (result.ok()) result.scan = ScanOf(session);
  return result;
}

// Compares what the pattern holds with what the format can store, so it has to be called once the
// pattern is filled.
std::vector<std::string> LossNotes(const PowderPattern& pattern, FormatIndex format) {
  std::vector<std::string> notes;
  for (const ConversionLoss& loss : ConversionLosses(pattern, FormatAt(format))) {
    notes.push_back(loss.text);
  }
  return notes;
}

// Writes a scan to a file, or to memory when `path` is empty.
WriteResult Write(const Scan& scan, std::string_view path, std::string_view named,
                  const WriteAnswers& answers, bool toMemory) {
  WriteResult result;
  // Checked before anything is opened, so a scan that cannot be written does not touch the output.
  if (const auto fault = ScanFault(scan)) {
    result.status = fault->first;
    result.message = fault->second;
    return result;
  }
  const std::optional<FormatIndex> format =
      OutputFormat(path, named, result.status, result.message);
  if (!format) return result;
  result.format = std::string(IdOf(*format));
  Run run({}, answers);
  Session& session = *run.session;
  PowderPattern& pattern = session.pattern;
  FillPattern(session, scan);
  // `toMemory` chooses the target, not the path, which for memory is the empty one passed by
  // WriteScanToMemory.
  if (toMemory) {
    session.outputChannel.openMemoryOutput(path);
  } else if (path.size() > FixedText<512>::size() || !session.outputChannel.openForWriting(path)) {
    result.status = Status::cannotOpenOutput;
    result.message = std::string(kOutputOpenError);
    return result;
  }
  session.selection.outputPath.assign(path);
  session.selection.outputChosen = 1;
  session.selection.outputFormat = *format;
  // Noted before writing, so these notes are in the result even when the writing fails.
  result.notes = LossNotes(pattern, *format);
  const WriteReport report = WriteOutput(session, FormatAt(*format));
  result.status = StatusOf(report.status);
  result.message = report.message;
  // The bytes are taken out of the channel before the session ends with this call; after a failure
  // they stay empty.
  if (toMemory && result.ok()) result.bytes = session.outputChannel.takeWritten();
  return result;
}

// Views the same memory without copying it. Reading bytes through a char pointer is allowed by the
// language.
std::string_view AsText(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Reports three choices side by side: the format settled on, the one the extension names and the
// one the content shows. An empty id means none.
Detection DetectionOf(const InputFormatChoice& choice) {
  Detection detection;
  detection.format = std::string(IdOf(choice.chosen));
  detection.byExtension = std::string(IdOf(choice.byExtension));
  detection.byContent = std::string(IdOf(choice.content.format));
  // Another conversion by number: Certainty and the detection's likeness must list their levels in
  // the same order.
  detection.certainty = static_cast<Certainty>(choice.content.likeness);
  detection.looksLike = std::string(choice.content.lookAlike);
  detection.contentDisagrees = choice.contentDisagrees;
  return detection;
}

}  // namespace

// Multiplies from the start instead of adding step after step, so rounding does not pile up over a
// long scan. Points count from 0: with start 10 and step 0.5, point 4 lies at 12. The index is not
// checked against the number of points.
double Scan::twoTheta(std::size_t point) const {
  return static_cast<double>(twoThetaStart) +
         static_cast<double>(point) * static_cast<double>(twoThetaStep);
}

ReadResult ReadScan(std::string_view path, const ReadOptions& options) {
  return Read({path, std::nullopt}, options);
}

// `name` is not opened; its extension takes part in choosing the format, and it becomes the scan's
// source.
ReadResult ReadScanFromMemory(std::string_view bytes, std::string_view name,
                              const ReadOptions& options) {
  return Read({name, bytes}, options);
}

ReadResult ReadScanFromMemory(std::span<const std::byte> bytes, std::string_view name,
                              const ReadOptions& options) {
  return ReadScanFromMemory(AsText(bytes), name, options);
}

WriteResult WriteScan(const Scan& scan, std::string_view path, std::string_view format,
                      const WriteAnswers& answers) {
  return Write(scan, path, format, answers, false);
}

WriteResult WriteScanToMemory(const Scan& scan, std::string_view format,
                              const WriteAnswers& answers) {
  // Without a file name there is no extension to choose by, so the format has to be named. Caught
  // here, since the message in OutputFormat speaks of a file name.
  if (format.empty()) {
    WriteResult result;
    result.status = Status::noFormat;
    result.message = "NO OUTPUT FORMAT NAMED";
    return result;
  }
  return Write(scan, {}, format, answers, true);
}

// The reading's notes come first, then the writing's. After a conversion that stopped early this
// gives what had been noted by then.
std::vector<std::string> ConvertResult::notes() const {
  std::vector<std::string> all = read.notes;
  all.insert(all.end(), written.notes.begin(), written.notes.end());
  return all;
}

ConvertResult ConvertFile(std::string_view input, std::string_view output,
                          const ConvertOptions& options) {
  ConvertResult result;
  // Tells `fail` whether the reading's own outcome already stands and must not be overwritten.
  bool readRun = false;
  // A failure is the reading's (the input's format, opening or reading it) or the writing's (the
  // output's format, opening it, it being the input, writing it): each says its own. A
  // conversion that ends before its reading has not read the file either.
  const auto fail = [&result, &readRun](Status status, std::string message, bool reading) {
    // An unknown output format marks both halves as failed, since the input was not read either. A
    // write error after a good reading marks the writing alone.
    if (!readRun || reading) {
      result.read.status = status;
      result.read.message = message;
    }
    if (!reading) {
      result.written.status = status;
      result.written.message = message;
    }
    result.status = status;
    result.message = std::move(message);
    // Moves `result` out, so each use of `fail` has to be returned at once. The message comes in
    // by value, which makes it fine to pass one that lives in `result` itself.
    return std::move(result);
  };
  std::string message;
  const std::optional<FormatIndex> from =
      InputFormat({input, std::nullopt}, options.from, result.status, message);
  if (!from) return fail(result.status, message, true);
  // Settled before the input is opened for reading, so a wrong output format is reported first
  // even when the input could not be opened either.
  const std::optional<FormatIndex> to = OutputFormat(output, options.to, result.status, message);
  if (!to) return fail(result.status, message, false);
  // Filled in once both formats are known; a conversion refused for either format names neither.
  result.read.format = std::string(IdOf(*from));
  result.written.format = std::string(IdOf(*to));

  // The files are taken as the main dialog takes them: the input opened, the output checked
  // against it and made ready to be written (nothing is created until it is).
  Run run(options.read, options.write);
  Session& session = *run.session;
  PowderPattern& pattern = session.pattern;
  if (!OpenInput(session, {input, std::nullopt})) {
    return fail(Status::cannotOpenInput, std::string(kInputOpenError), true);
  }
  // Writing over the file being read would destroy the one copy of the measurement.
  if (SameFile(output, input)) {
    // Has to come before openForWriting, so that an output which is the input is turned away
    // before its channel is readied.
    return fail(Status::outputIsInput, std::string(kOutputIsInput), false);
  }
  if (output.size() > FixedText<512>::size() || !session.outputChannel.openForWriting(output)) {
    return fail(Status::cannotOpenOutput, std::string(kOutputOpenError), false);
  }
  session.selection.outputPath.assign(output);
  session.selection.outputChosen = 1;
  session.selection.inputFormat = *from;
  session.selection.outputFormat = *to;

  // From here on a failure of the writing leaves the reading's status and scan as they are.
  readRun = true;
  TakeReport(result.read, ReadInput(session, FormatAt(*from), ExplainRefusal));
  if (!result.read.ok()) return fail(result.read.status, result.read.message, true);
  // Taken while the pattern is as read. Without keepPoints the copying of intensities and sigmas
  // is saved, as the writer works from the session's pattern.
  result.read.scan = ScanOf(session, options.keepPoints ? Points::kept : Points::left);
  // Counted from the pattern, so the number is right even when the scan was returned without its
  // points.
  result.points = PointsHeld(pattern);
  result.written.notes = LossNotes(pattern, *to);
  // Runs after ScanOf and LossNotes, so that the scan returned and the notes describe the pattern
  // before this step works on it for the writer.
  IntensityFloor(pattern);
  const WriteReport written = WriteOutput(session, FormatAt(*to));
  if (written.status != ConversionStatus::success) {
    // On success no status is set at all: the result keeps the ones it was created with.
    return fail(StatusOf(written.status), written.message, false);
  }
  return result;
}

Detection DetectFormat(std::string_view path) { return DetectionOf(ChooseInputFormat(path)); }

Detection DetectFormatInMemory(std::string_view bytes, std::string_view name) {
  // Setting the bytes keeps ChooseFor from looking for a file called `name`.
  return DetectionOf(ChooseFor({name, bytes}));
}

Detection DetectFormatInMemory(std::span<const std::byte> bytes, std::string_view name) {
  return DetectFormatInMemory(AsText(bytes), name);
}

std::span<const Format> Formats() {
  // Built at the first call and kept for the rest of the program, so the returned span stays
  // valid. The language makes this first build happen once even when several threads call
  // together.
  static const std::vector<Format> formats = [] {
    std::vector<Format> all;
    for (const FormatIndex index : ListFormats(FormatList::input)) {
      // The list may hold entries below the first real format; they have no reader or id to offer.
      if (index < kFirstRealFormat) continue;
      const FormatInfo& info = FormatAt(index);
      // The extension is the filter pattern without its star: "*.gsa" gives ".gsa". Having a
      // writer is not enough for canWrite; the format must also be offered for output.
      all.push_back({.id = info.batchId,
                     .name = info.name,
                     .extension = info.filterPattern.substr(1),
                     .canRead = info.read != nullptr,
                     .canWrite = info.write != nullptr && info.offeredForOutput});
    }
    return all;
  }();
  return formats;
}

PositionsStep StepOfPositions(std::span<const double> positions) {
  PositionsStep result;
  // Checked first, so that the functions below are given at least one position.
  if (positions.empty()) {
    result.status = Status::invalidScan;
    result.message = "THE SCAN HOLDS NO POINTS";
    return result;
  }
  // DecimalsShown supplies the precision of the positions, which the search for an even step is
  // given along with the positions themselves.
  ListedStep listed = StepOfListedPositions(positions, DecimalsShown(positions));
  // Set before the refusal is looked at, so a list that is refused as uneven still reports its
  // deviation and the tolerance.
  result.largestDeviation = listed.evenness.largestDeviation;
  result.tolerance = listed.evenness.tolerance;
  if (!listed.refusal.empty()) {
    result.status = Status::invalidScan;
    result.message = std::string(listed.refusal);
    return result;
  }
  // Start, step and end are filled in for an accepted list; after a refusal they keep their
  // initial values.
  result.start = listed.start;
  result.step = listed.step;
  result.end = listed.end;
  result.notes = std::move(listed.notes);
  return result;
}

std::string_view Version() { return KAVIT_VERSION; }

}  // namespace kavit
