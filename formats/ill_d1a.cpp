/*
 * Reads a scan laid out in fixed columns into the session's pattern, and judges whether a file
 * sample has that layout. ReadIllD1a gives a ScanInput to IllD1aReader, which takes four header
 * lines in order and then stores points until the end marker, because no point count is read from
 * the header. Start, step, count and end go into the pattern only once the points have been read.
 * DetectIllD1a shares the line parsers with the reader but is stricter about the shape of the
 * point lines.
 */
#include "formats/ill_d1a.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"
#include "formats/support/stated_wavelength.h"

namespace kavit {

namespace {

constexpr std::size_t kTitleColumns = 60;
constexpr std::size_t kPointsPerLine = 10;
constexpr std::array<std::size_t, 3> kStepFields{8, 8, 8};  // the step in the third
constexpr std::array<std::size_t, 1> kStartField{8};
constexpr double kEndMarker = -1000.0;

// Ten points a line, each (I2, I6): detectors summed, intensity.
constexpr std::array<std::size_t, 2 * kPointsPerLine> kPointFields{2, 6, 2, 6, 2, 6, 2, 6, 2, 6,
                                                                   2, 6, 2, 6, 2, 6, 2, 6, 2, 6};

// The whole line must read as at least three numbers before the third field is cut out, so a line
// of text cannot pass as a step line. Writing the test as !(step > 0) refuses a NaN along with
// zero and negative steps.
std::optional<float> StepIn(std::string_view line) {
  std::vector<double> numbers;
  if (!NumbersInLine(line, numbers) || numbers.size() < 3) return std::nullopt;
  const std::optional<float> step = FloatIn(FixedFields(line, kStepFields)[2]);
  if (!step || !(*step > 0.0F)) return std::nullopt;
  return step;
}

std::optional<float> StartIn(std::string_view line) {
  return FloatIn(FixedFields(line, kStartField)[0]);
}

// The line that ends the points: its first value is -1000.
bool IsEndMarker(std::string_view line) {
  const std::vector<std::string_view> words = WordsIn(line);
  return !words.empty() && NumberIn(words.front()) == kEndMarker;
}

// The points a data line holds: the pairs up to the last filled field. Nothing when a field of
// them is no number.
struct Point {
  std::int64_t detectors = 1;
  float intensity = 0;
};
std::optional<std::vector<Point>> PointsIn(std::string_view line) {
  const std::vector<std::string_view> fields = FixedFields(line, kPointFields);
  // Rounding up keeps a detector count that has no intensity after it: 7 filled fields give (7 +
  // 1) / 2 = 4 pairs, so the fourth pair is examined and not silently dropped.
  const std::size_t pairs = (FieldsFilled(line, kPointFields) + 1) / 2;
  std::vector<Point> points;
  for (std::size_t k = 0; k < pairs; ++k) {
    Point point;
    // A blank detector field is not an error: the point keeps the default of 1.
    if (!TrimmedText(fields[2 * k]).empty()) {
      const std::optional<std::int64_t> detectors = WholeNumberIn(fields[2 * k]);
      if (!detectors) return std::nullopt;
      point.detectors = *detectors;
    }
    const std::optional<float> intensity = FloatIn(fields[2 * k + 1]);
    if (!intensity) return std::nullopt;
    point.intensity = *intensity;
    points.push_back(point);
  }
  return points;
}

class IllD1aReader {
 public:
  explicit IllD1aReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  void read() {
    std::string_view line;
    if (!input_.readLine(line)) return;
    pattern_.title.assign(TrimmedText(line).substr(0, kTitleColumns));
    // The whole line is searched, not just the 60 columns kept as the title. The result waits here
    // until the points have been read.
    const std::optional<float> wavelength = WavelengthInText(line);
    if (!input_.readLine(line)) return;
    const std::optional<float> step = StepIn(line);
    if (!step) {
      input_.refuseUnlessCut("LINE 2 STATES NO 2-THETA STEP IN COLUMNS 17-24");
      return;
    }
    if (!input_.readLine(line)) return;
    const std::optional<float> start = StartIn(line);
    if (!start) {
      input_.refuseUnlessCut("LINE 3 STATES NO START 2-THETA IN COLUMNS 1-8");
      return;
    }
    if (!input_.skipLine()) return;  // the monitors
    if (!readPoints()) return;
    pattern_.pointCount = static_cast<std::int32_t>(points_);
    pattern_.twoThetaStart = *start;
    pattern_.twoThetaStep = *step;
    // The last point lies points - 1 steps after the start: 101 points from 10 in steps of 0.05
    // end at 15. The sum is formed in double and rounded to float once.
    pattern_.twoThetaEnd =
        static_cast<float>(static_cast<double>(*start) +
                           static_cast<double>(points_ - 1) * static_cast<double>(*step));
    pattern_.countTime = 0.0F;
    input_.note("no counting time per step in the file: 0 taken");
    if (summed_ > 0) {
      input_.note(std::to_string(summed_) + (summed_ == 1 ? " point sums" : " points sum") +
                  " more than one detector: the intensities are kept as the file states them");
    }
    TakeStatedWavelength(input_, wavelength, "title");
  }

 private:
  // Up to the -1000 line, which a file broken off lacks.
  bool readPoints() {
    std::string_view line;
    while (true) {
      if (!input_.readLine(line)) return false;
      // The marker has to be tested before the line is parsed as points. With -1000 right-aligned
      // in the first eight columns, PointsIn would see a blank detector field and an intensity of
      // -1000.
      if (IsEndMarker(line)) break;
      const std::optional<std::vector<Point>> points = PointsIn(line);
      if (!points) return input_.fail(ConversionStatus::conversionError);
      for (const Point& point : *points) {
        // The total is not known in advance, so room is tested at each point. points_ is both the
        // next index to fill and the number stored so far.
        if (!input_.storeIntensity(points_, point.intensity)) {
          return input_.fail(ConversionStatus::tooManyPoints);
        }
        ++points_;
        if (point.detectors > 1) ++summed_;
      }
    }
    return input_.requirePoints(points_, ScanInput::CountFrom::statement);
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  std::int64_t points_ = 0;
  std::int64_t summed_ = 0;
};

}  // namespace

ConversionStatus ReadIllD1a(Session& session) {
  ScanInput input(session);
  IllD1aReader(input).read();
  return input.status();
}

Likeness DetectIllD1a(const FileSample& sample) {
  if (!sample.text) return Likeness::none;
  const std::span<const std::string_view> lines = LinesToLastFilled(sample);
  if (lines.size() < 5) return Likeness::none;
  std::vector<double> numbers;
  if (!StepIn(lines[1]) || !StartIn(lines[2]) || !NumbersInLine(lines[3], numbers) ||
      numbers.empty() || numbers.size() > 4) {
    return Likeness::none;
  }
  bool partial = false;  // a line of fewer than ten points ends the points
  for (std::size_t i = 4; i < lines.size(); ++i) {
    // A marker directly after the four header lines means there are no points, and such a sample
    // is not claimed.
    if (IsEndMarker(lines[i])) return i > 4 ? Likeness::likely : Likeness::none;
    const std::optional<std::vector<Point>> points = PointsIn(lines[i]);
    if (partial || !points || points->empty() || !WordsEndWithFields(lines[i], kPointFields)) {
      return Likeness::none;
    }
    // For 25 points the lines hold 10, 10 and 5, and after the 5 only the marker may follow. The
    // reader does not insist on this and goes on after a short line.
    partial = points->size() < kPointsPerLine;
  }
  // The lines ran out before a marker. That is acceptable when the sample is only the beginning of
  // a file, but not when it is the whole of it.
  return sample.whole ? Likeness::none : Likeness::likely;
}

}  // namespace kavit
