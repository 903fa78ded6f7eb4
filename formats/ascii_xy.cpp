#include "formats/ascii_xy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_format.h"
#include "core/session.h"
#include "core/text.h"
#include "formats/support/listed_positions.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"
#include "formats/support/shortest_text.h"

namespace kavit {

namespace {

// Reading. A line is taken as 60 columns; a comma ends a number early, so "10.02,234" and
// values standing in their 15-column fields read alike. Files whose numbers are separated by
// blanks or tabs instead are read as such numbers, whatever their width (decided per file).
constexpr std::string_view kTitleLine = "(A60)";
constexpr std::string_view kPointRead = "(2F15.0)";
constexpr std::string_view kPointAndSigmaRead = "(3F15.0)";
constexpr std::size_t kLineColumns = 60;
constexpr std::size_t kFieldColumns = 15;
constexpr std::size_t kFieldsPerLine = kLineColumns / kFieldColumns;

// Writing.
constexpr std::string_view kPointLine = "(2X, F7.3, ',', F10.3)";
constexpr std::string_view kPointAndSigmaLine = "(2X, F7.3, ',', F10.3, ',', F10.3)";
// Counts of a million and more (a substrate's reflection, a strong synchrotron peak) do not fit
// F10.3: such a point is written with its intensity and sigma fields widened until they hold
// it, three decimals as ever, rather than failing the whole file. Readers of x-y files take the
// numbers whatever their width; the widest holds any float.
constexpr std::array<std::string_view, 3> kWidePointLines{
    "(2X, F7.3, ',', F16.3)", "(2X, F7.3, ',', F26.3)", "(2X, F7.3, ',', F46.3)"};
constexpr std::array<std::string_view, 3> kWidePointAndSigmaLines{
    "(2X, F7.3, ',', F16.3, ',', F16.3)", "(2X, F7.3, ',', F26.3, ',', F26.3)",
    "(2X, F7.3, ',', F46.3, ',', F46.3)"};

// Every layout of the codec, parsed once.
struct XyLayouts {
  RecordFormat titleLine{kTitleLine};
  RecordFormat pointRead{kPointRead};
  RecordFormat pointAndSigmaRead{kPointAndSigmaRead};
  RecordFormat pointLine{kPointLine};
  RecordFormat pointAndSigmaLine{kPointAndSigmaLine};
  std::array<RecordFormat, 3> widePointLines{RecordFormat(kWidePointLines[0]),
                                             RecordFormat(kWidePointLines[1]),
                                             RecordFormat(kWidePointLines[2])};
  std::array<RecordFormat, 3> widePointAndSigmaLines{RecordFormat(kWidePointAndSigmaLines[0]),
                                                     RecordFormat(kWidePointAndSigmaLines[1]),
                                                     RecordFormat(kWidePointAndSigmaLines[2])};
};

const XyLayouts& Layouts() {
  static const XyLayouts layouts;
  return layouts;
}

// The first 60 columns of a line, blank-filled when it is shorter.
std::string LineColumns(std::string_view record) {
  std::string line(record.substr(0, kLineColumns));
  line.resize(kLineColumns, ' ');
  return line;
}

// The text of the first number of a line whose numbers are separated by blanks, tabs or commas.
std::string_view FirstNumberText(std::string_view line) {
  const auto begin = std::find_if_not(line.begin(), line.end(), IsBlank);
  const auto end = std::find_if(begin, line.end(), [](char c) { return IsBlank(c) || c == ','; });
  return line.substr(static_cast<std::size_t>(begin - line.begin()),
                     static_cast<std::size_t>(end - begin));
}

bool IsBlankLine(std::string_view line) { return std::all_of(line.begin(), line.end(), IsBlank); }

// One point of a line of separated numbers: 2-theta, the intensity and, when read, the sigma.
struct Point {
  float twoTheta = 0;
  float intensity = 0;
  float sigma = 0;
};

// A point needs its 2-theta and its intensity; a sigma not given is 0, none known, as in the
// columns. Numbers past those read are not looked at.
std::optional<Point> PointOfNumbers(std::span<const double> numbers, bool readSigma) {
  if (numbers.size() < 2) return std::nullopt;
  Point point;
  const std::optional<float> twoTheta = AsFloat(numbers[0]);
  const std::optional<float> intensity = AsFloat(numbers[1]);
  if (!twoTheta || !intensity) return std::nullopt;
  point.twoTheta = *twoTheta;
  point.intensity = *intensity;
  if (readSigma && numbers.size() > 2) {
    const std::optional<float> sigma = AsFloat(numbers[2]);
    if (!sigma) return std::nullopt;
    point.sigma = *sigma;
  }
  return point;
}

// ---- reading ----------------------------------------------------------------------------------

class XyReader {
 public:
  explicit XyReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  void read() {
    // The first line is offered as the title; it is taken again below, since the header lines
    // are counted from the first line of the file.
    std::string_view record;
    if (!input_.readLine(record)) return;
    firstLine_.assign(record);
    firstLineHeld_ = true;
    if (Layouts().titleLine.readText(LineColumns(record), {pattern_.title}) != IoOutcome::done) {
      input_.fail(ConversionStatus::conversionError);
      return;
    }
    CodecQuestions& questions = input_.session().questions;
    const XyInputAnswers answers = questions.askXyInput(pattern_);
    if (!skipHeader(answers.headerLineCount)) return;
    questions.askWavelengths(pattern_);
    readPoints(answers.readSigma);
  }

 private:
  // The next line of the file whole, the first line once more if it is still held. False at the
  // end of the file and for a line that cannot be read (the input tells which).
  bool nextLine(std::string_view& line) {
    if (firstLineHeld_) {
      firstLineHeld_ = false;
      line = firstLine_;
      return true;
    }
    return input_.readLineOrEnd(line);
  }

  // A count of 0 or less skips nothing; a file that ends among its header lines has no data.
  bool skipHeader(std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
      if (firstLineHeld_) {
        firstLineHeld_ = false;
      } else if (!input_.skipLine()) {
        return false;
      }
    }
    return true;
  }

  // Every line to the end of the file that holds anything is one point; blank lines are no
  // points. The scan is taken to have a constant step from the first to the last 2-theta,
  // when every 2-theta lies close enough to that step; a file of another step here and there
  // (steps by turns, ranges merged) is refused rather than spread evenly. The first data line
  // shows how the numbers stand: in the 15-column fields (or cut short by commas), or
  // separated by blanks or tabs in columns of other widths, which the fields would misread (a
  // blank inside a field joins two numbers into one).
  bool readPoints(bool readSigma) {
    const auto room = static_cast<std::size_t>(input_.room());
    std::size_t points = 0;
    float firstTwoTheta = 0;
    float lastTwoTheta = 0;
    bool separated = false;
    positions_.clear();
    std::int32_t decimals = 0;
    std::string_view line;
    while (nextLine(line)) {
      if (IsBlankLine(line)) continue;
      if (points == 0) separated = FieldsMisreadNumbers(line, kFieldColumns, kFieldsPerLine);
      // One line more than the data set can hold: nothing is stored past its room.
      if (points >= room) return input_.fail(ConversionStatus::tooManyPoints);
      const std::optional<Point> point =
          separated ? separatedPoint(line, readSigma) : columnPoint(line, readSigma);
      if (!point) return input_.fail(ConversionStatus::conversionError);
      // The 2-theta as the file prints it, for its decimals and to see the step: a fixed field
      // may hold the first digits of a wide count beside it.
      const std::string_view positionText = FirstNumberText(line);
      positions_.push_back(NumberIn(positionText).value_or(static_cast<double>(point->twoTheta)));
      decimals = std::max(decimals, DecimalsPrinted(positionText));
      pattern_.intensities[points] = point->intensity;
      pattern_.sigmas[points] = point->sigma;  // 0, none known, without a sigma column
      if (points == 0) firstTwoTheta = point->twoTheta;
      lastTwoTheta = point->twoTheta;
      ++points;
    }
    if (input_.failed()) return false;
    // A file without a single data line holds no scan.
    if (points == 0) return input_.fail(ConversionStatus::unexpectedEnd);
    const PositionsEvenness evenness =
        EvennessOfPositions(positions_, decimals, PrintedDecimals::asPrinted);
    if (!evenness.even) return input_.refuse(kUnevenlyStepped);
    if (const std::optional<std::string> strayed = DeviationNote(evenness)) input_.note(*strayed);
    pattern_.pointCount = static_cast<std::int32_t>(points);
    pattern_.twoThetaStart = firstTwoTheta;
    pattern_.twoThetaEnd = lastTwoTheta;
    pattern_.twoThetaStep =
        StepOfPoints(firstTwoTheta, lastTwoTheta, static_cast<std::int64_t>(points));
    return true;
  }

  // A line in the 15-column fields, taken as 60 columns (those past its end read as blanks).
  static std::optional<Point> columnPoint(std::string_view record, bool readSigma) {
    const std::string_view columns = record.substr(0, kLineColumns);
    Point point;
    const IoOutcome converted =
        readSigma ? Layouts().pointAndSigmaRead.readText(
                        columns, {point.twoTheta, point.intensity, point.sigma})
                  : Layouts().pointRead.readText(columns, {point.twoTheta, point.intensity});
    if (converted != IoOutcome::done) return std::nullopt;
    return point;
  }

  std::optional<Point> separatedPoint(std::string_view line, bool readSigma) {
    if (!NumbersInLine(line, numbers_)) return std::nullopt;
    return PointOfNumbers(numbers_, readSigma);
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  std::string firstLine_;
  bool firstLineHeld_ = false;
  std::vector<double> numbers_;
  std::vector<double> positions_;  // as the file prints them, to see that they are evenly stepped
};

// ---- writing ----------------------------------------------------------------------------------

bool WriteAll(Session& session) {
  PowderPattern& pattern = session.pattern;
  // Asked before anything is written: whether a title line and a sigma column are wanted.
  const AsciiOutputAnswers answers = session.questions.askAsciiOutput(pattern);
  RecordSink& out = session.outputChannel;
  if (answers.writeTitle && Layouts().titleLine.write(out, {pattern.title}) != IoOutcome::done) {
    return false;
  }
  const RecordFormat& layout =
      answers.writeSigma ? Layouts().pointAndSigmaLine : Layouts().pointLine;
  const std::array<RecordFormat, 3>& wider =
      answers.writeSigma ? Layouts().widePointAndSigmaLines : Layouts().widePointLines;
  const std::size_t points = PointsHeld(pattern);
  for (std::size_t k = 0; k < points; ++k) {
    // Each position from the start and the step, not by adding steps up, so that no rounding
    // error accumulates along the scan.
    const auto twoTheta =
        static_cast<float>(static_cast<double>(pattern.twoThetaStart) +
                           static_cast<double>(k) * static_cast<double>(pattern.twoThetaStep));
    const float intensity = pattern.intensities[k];
    const float sigma = answers.writeSigma ? SigmaToWrite(pattern.sigmas[k], intensity) : 0.0F;
    const auto writeWith = [&](const RecordFormat& line) {
      return answers.writeSigma ? line.writeReals(out, {twoTheta, intensity, sigma})
                                : line.writeReals(out, {twoTheta, intensity});
    };
    // A record that does not fit is refused whole, before any of it is written.
    IoOutcome outcome = writeWith(layout);
    for (std::size_t w = 0; outcome != IoOutcome::done && w < wider.size(); ++w) {
      outcome = writeWith(wider[w]);
    }
    // A number too wide for its field is refused, never written as asterisks.
    if (outcome != IoOutcome::done) return false;
  }
  return true;
}

}  // namespace

ConversionStatus ReadAsciiXy(Session& session) {
  ScanInput input(session);
  XyReader(input).read();
  return input.status();
}

ConversionStatus WriteAsciiXy(Session& session) {
  return WriteAll(session) ? ConversionStatus::success : ConversionStatus::conversionError;
}

// ---- detection --------------------------------------------------------------------------------

namespace {

// Lines of two or three numbers (separated by blanks, tabs or commas), one point each, after a
// title or a few header lines of any kind; 2-theta runs one way. Other text formats fail this on
// their keyword or count lines.
std::size_t PointColumns(std::string_view line, double& x) {
  thread_local std::vector<double> values;  // one for all the lines a detection looks at
  if (!NumbersInLine(line, values) || (values.size() != 2 && values.size() != 3)) return 0;
  x = values[0];
  return values.size();
}

}  // namespace

Likeness DetectAsciiXy(const FileSample& sample) {
  return PointLinesLikeness(sample, PointColumns);
}

}  // namespace kavit
