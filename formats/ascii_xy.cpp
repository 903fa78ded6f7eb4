#include "formats/ascii_xy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/record_format.h"
#include "core/session.h"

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

std::size_t Capacity(const PowderPattern& pattern) {
  return static_cast<std::size_t>(std::clamp(pattern.maxPoints, 0, PowderPattern::kCapacity));
}

// ---- reading ----------------------------------------------------------------------------------

class XyReader {
 public:
  XyReader(Session& session, ConversionStatus& status)
      : session_(session), pattern_(session.pattern), status_(status) {}

  void read() {
    // The first line is offered as the title; it is read again below, since the header lines
    // are counted from the first line of the file.
    std::string_view record;
    const IoOutcome outcome = session_.inputChannel.nextRecord(record);
    if (outcome != IoOutcome::done) {
      failOn(outcome);
      return;
    }
    firstLine_ = LineColumns(record);
    firstLineHeld_ = true;
    if (Layouts().titleLine.readText(firstLine_, {pattern_.title}) != IoOutcome::done) {
      fail(ConversionStatus::conversionError);
      return;
    }
    const XyInputAnswers answers = session_.questions.askXyInput(pattern_);
    if (!skipHeader(answers.headerLineCount)) return;
    session_.questions.askWavelengths(pattern_);
    readPoints(answers.readSigma);
  }

 private:
  bool fail(ConversionStatus status) {
    status_ = status;
    if (status == ConversionStatus::conversionError) pattern_.errorLine = linesRead_;
    return false;
  }
  bool failOn(IoOutcome outcome) {
    return fail(outcome == IoOutcome::endOfFile ? ConversionStatus::unexpectedEnd
                                                : ConversionStatus::conversionError);
  }

  // The next line of the file as 60 columns, the first line once more if it is still held.
  IoOutcome nextLine(std::string& line) {
    if (firstLineHeld_) {
      firstLineHeld_ = false;
      line = firstLine_;
      return IoOutcome::done;
    }
    std::string_view record;
    const IoOutcome outcome = session_.inputChannel.nextRecord(record);
    if (outcome == IoOutcome::done) {
      // Into the same string every time: no allocation per line.
      line.assign(record.substr(0, kLineColumns));
      line.resize(kLineColumns, ' ');
    }
    return outcome;
  }

  // A count of 0 or less skips nothing; a file that ends among its header lines has no data.
  bool skipHeader(std::int32_t count) {
    std::string ignored;
    for (std::int32_t i = 0; i < count; ++i) {
      const IoOutcome outcome = nextLine(ignored);
      if (outcome != IoOutcome::done) return failOn(outcome);
      ++linesRead_;
    }
    return true;
  }

  // Every line to the end of the file is one point. Only the first and the last 2-theta are
  // kept: the scan is taken to have a constant step.
  bool readPoints(bool readSigma) {
    const RecordFormat& layout = readSigma ? Layouts().pointAndSigmaRead : Layouts().pointRead;
    const std::size_t capacity = Capacity(pattern_);
    std::size_t points = 0;
    float firstTwoTheta = 0;
    float lastTwoTheta = 0;
    std::string line;
    while (true) {
      const IoOutcome outcome = nextLine(line);
      if (outcome == IoOutcome::endOfFile) break;
      if (outcome != IoOutcome::done) return failOn(outcome);
      // One line more than the data set can hold: nothing is stored past its capacity.
      if (points >= capacity) return fail(ConversionStatus::tooManyPoints);
      float twoTheta = 0;
      float intensity = 0;
      float sigma = 0;
      const IoOutcome converted = readSigma ? layout.readText(line, {twoTheta, intensity, sigma})
                                            : layout.readText(line, {twoTheta, intensity});
      if (converted != IoOutcome::done) return fail(ConversionStatus::conversionError);
      pattern_.intensities[points] = intensity;
      pattern_.sigmas[points] = sigma;  // 0, none known, without a sigma column
      if (points == 0) firstTwoTheta = twoTheta;
      lastTwoTheta = twoTheta;
      ++points;
      ++linesRead_;
    }
    // A file without a single data line holds no scan.
    if (points == 0) return fail(ConversionStatus::unexpectedEnd);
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

  Session& session_;
  PowderPattern& pattern_;
  ConversionStatus& status_;
  std::string firstLine_;
  bool firstLineHeld_ = false;
  std::int32_t linesRead_ = 0;  // header lines skipped and data lines stored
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
  const std::size_t points =
      static_cast<std::size_t>(std::clamp(pattern.pointCount, 0, PowderPattern::kCapacity));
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
  ConversionStatus status = ConversionStatus::success;
  XyReader(session, status).read();
  return status;
}

ConversionStatus WriteAsciiXy(Session& session) {
  return WriteAll(session) ? ConversionStatus::success : ConversionStatus::conversionError;
}

}  // namespace kavit
