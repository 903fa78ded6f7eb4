#include "formats/ascii_xy.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/record_format.h"
#include "core/session.h"
#include "formats/detection.h"
#include "formats/scan_input.h"

namespace kavit {

namespace {

// Reading. A line is taken as 60 columns; a comma ends a number early, so "10.02,234" and
// values standing in their 15-column fields read alike.
constexpr std::string_view kTitleLine = "(A60)";
constexpr std::string_view kPointRead = "(2F15.0)";
constexpr std::string_view kPointAndSigmaRead = "(3F15.0)";
constexpr std::size_t kLineColumns = 60;

// Writing.
constexpr std::string_view kPointLine = "(2X, F7.3, ',', F10.3)";
constexpr std::string_view kPointAndSigmaLine = "(2X, F7.3, ',', F10.3, ',', F10.3)";

// Below this a sigma means that none is known.
constexpr float kLeastSigma = 0.001F;
// The step is the mean spacing rounded to four decimals.
constexpr double kStepScale = 10000.0;

// Every layout of the codec, parsed once.
struct XyLayouts {
  RecordFormat titleLine{kTitleLine};
  RecordFormat pointRead{kPointRead};
  RecordFormat pointAndSigmaRead{kPointAndSigmaRead};
  RecordFormat pointLine{kPointLine};
  RecordFormat pointAndSigmaLine{kPointAndSigmaLine};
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

// ---- reading ----------------------------------------------------------------------------------

class XyReader {
 public:
  explicit XyReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  void read() {
    // The first line is offered as the title; it is taken again below, since the header lines
    // are counted from the first line of the file.
    std::string_view record;
    if (!input_.readLine(record)) return;
    firstLine_ = LineColumns(record);
    firstLineHeld_ = true;
    if (Layouts().titleLine.readText(firstLine_, {pattern_.title}) != IoOutcome::done) {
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
  // The next line of the file as 60 columns, the first line once more if it is still held.
  // False at the end of the file and for a line that cannot be read (the input tells which).
  bool nextLine(std::string& line) {
    if (firstLineHeld_) {
      firstLineHeld_ = false;
      line = firstLine_;
      return true;
    }
    std::string_view record;
    if (!input_.readLineOrEnd(record)) return false;
    // Into the same string every time: no allocation per line.
    line.assign(record.substr(0, kLineColumns));
    line.resize(kLineColumns, ' ');
    return true;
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

  // Every line to the end of the file is one point. Only the first and the last 2-theta are
  // kept: the scan is taken to have a constant step.
  bool readPoints(bool readSigma) {
    const RecordFormat& layout = readSigma ? Layouts().pointAndSigmaRead : Layouts().pointRead;
    const auto room = static_cast<std::size_t>(input_.room());
    std::size_t points = 0;
    float firstTwoTheta = 0;
    float lastTwoTheta = 0;
    std::string line;
    while (nextLine(line)) {
      // One line more than the data set can hold: nothing is stored past its room.
      if (points >= room) return input_.fail(ConversionStatus::tooManyPoints);
      float twoTheta = 0;
      float intensity = 0;
      float sigma = 0;
      const IoOutcome converted = readSigma ? layout.readText(line, {twoTheta, intensity, sigma})
                                            : layout.readText(line, {twoTheta, intensity});
      if (converted != IoOutcome::done) return input_.fail(ConversionStatus::conversionError);
      pattern_.intensities[points] = intensity;
      pattern_.sigmas[points] = sigma;  // 0, none known, without a sigma column
      if (points == 0) firstTwoTheta = twoTheta;
      lastTwoTheta = twoTheta;
      ++points;
    }
    if (input_.failed()) return false;
    // A file without a single data line holds no scan.
    if (points == 0) return input_.fail(ConversionStatus::unexpectedEnd);
    pattern_.pointCount = static_cast<std::int32_t>(points);
    pattern_.twoThetaStart = firstTwoTheta;
    pattern_.twoThetaEnd = lastTwoTheta;
    pattern_.twoThetaStep = MeanStep(firstTwoTheta, lastTwoTheta, points);
    return true;
  }

  // The mean spacing rounded to four decimals, halves away from zero, formed in double
  // precision from the single-precision ends. A single point has no spacing: step 0.
  static float MeanStep(float first, float last, std::size_t points) {
    if (points < 2) return 0.0F;
    const double spacing = (static_cast<double>(last) - static_cast<double>(first)) * kStepScale /
                           static_cast<double>(points - 1);
    return static_cast<float>(std::round(spacing) / kStepScale);
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  std::string firstLine_;
  bool firstLineHeld_ = false;
};

// ---- writing ----------------------------------------------------------------------------------

// A point without a known sigma gets the counting-statistics one, the square root of its
// intensity. Taken of the magnitude it stays defined for the negative intensities of
// background-subtracted data; a zero intensity gets 1 rather than a zero sigma, which a
// refinement program would turn into an infinite weight.
float SigmaToWrite(float sigma, float intensity) {
  if (sigma >= kLeastSigma) return sigma;
  const float derived = std::sqrt(std::fabs(intensity));
  return derived > 0.0F ? derived : 1.0F;
}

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
  const std::size_t points = PointsHeld(pattern);
  for (std::size_t k = 0; k < points; ++k) {
    // Each position from the start and the step, not by adding steps up, so that no rounding
    // error accumulates along the scan.
    const auto twoTheta =
        static_cast<float>(static_cast<double>(pattern.twoThetaStart) +
                           static_cast<double>(k) * static_cast<double>(pattern.twoThetaStep));
    const float intensity = pattern.intensities[k];
    const IoOutcome outcome =
        answers.writeSigma
            ? layout.write(out, {twoTheta, intensity, SigmaToWrite(pattern.sigmas[k], intensity)})
            : layout.write(out, {twoTheta, intensity});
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

// Lines of two or three numbers, one point each, after a title or a few header lines of any
// kind; 2-theta runs one way. Other text formats fail this on their keyword or count lines.
constexpr std::size_t kXyHeaderLinesUsual = 1;  // a title line, or a wavelength
constexpr std::size_t kXyHeaderLinesMost = 100;

// How many numbers a line holds when it holds only numbers; 0 otherwise.
std::size_t NumbersOnly(std::string_view line, std::vector<double>& values) {
  return NumbersInLine(line, values) ? values.size() : 0;
}

}  // namespace

Likeness DetectAsciiXy(const FileSample& sample) {
  if (!sample.text) return Likeness::none;
  const std::span<const std::string_view> lines = LinesToLastFilled(sample);
  if (lines.empty()) return Likeness::none;
  // The data are the longest run of point lines that ends the sample, all alike in columns and
  // with 2-theta never turning back.
  std::vector<double> values;
  const std::size_t columns = NumbersOnly(lines.back(), values);
  if (columns != 2 && columns != 3) return Likeness::none;
  std::size_t first = lines.size() - 1;
  double next = values[0];
  int direction = 0;
  while (first > 0 && NumbersOnly(lines[first - 1], values) == columns) {
    const double x = values[0];
    const int step = x < next ? 1 : (x > next ? -1 : 0);
    if (step != 0 && direction != 0 && step != direction) break;
    if (step != 0) direction = step;
    next = x;
    --first;
  }
  const std::size_t headerLines = first;
  const std::size_t points = lines.size() - first;
  if (headerLines > kXyHeaderLinesMost) return Likeness::none;
  if (points >= 2 && headerLines <= kXyHeaderLinesUsual) return Likeness::likely;
  return points >= 2 || headerLines <= kXyHeaderLinesUsual ? Likeness::possible : Likeness::none;
}

}  // namespace kavit
