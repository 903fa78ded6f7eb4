/*
 * Turns a text file whose scan length is stated nowhere into a powder pattern, and judges whether
 * a sample of a file has that layout. The reader takes the title, a wavelength from either of the
 * first two lines and the range from the third, then works out the point count from the range.
 * That count decides how many intensities and sigmas are read, so it is checked against the room
 * first; the pattern's count and range are set after both blocks are in. Detection uses the same
 * range and count helpers as the reader.
 */
#include "formats/psi_dmc.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "formats/support/number_blocks.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"
#include "formats/support/stated_wavelength.h"

namespace kavit {

namespace {

constexpr std::size_t kTitleColumns = 60;
// Keeps the count far inside what the cast to a 64-bit integer can hold.
constexpr double kMostPoints = 1e9;

struct Range {
  float start = 0;
  float step = 0;
  float end = 0;
};

// Nothing unless the line starts with three numbers that AsFloat accepts; what follows them is not
// looked at.
std::optional<Range> RangeIn(std::string_view line) {
  std::vector<double> values;
  if (!LeadingNumbers(line, 3, values)) return std::nullopt;
  const std::optional<float> start = AsFloat(values[0]);
  const std::optional<float> step = AsFloat(values[1]);
  const std::optional<float> end = AsFloat(values[2]);
  if (!start || !step || !end) return std::nullopt;
  return Range{*start, *step, *end};
}

// The count the instrument's programs give the range: a quotient a little below a whole number
// is that number. Nothing for a range of no step or one too long to be a scan.
std::optional<std::int64_t> PointsOf(const Range& range) {
  // Written as a negation so that a step that is not a number is turned away as well.
  if (!(range.step > 0.0F)) return std::nullopt;
  // One for the first point, and 0.005 of slack for single-precision steps: 10 to 20 by 0.1 gives
  // a quotient of about 99.9999985, so 101.0049985, floored to 101 points.
  const double points = (static_cast<double>(range.end) - static_cast<double>(range.start)) /
                            static_cast<double>(range.step) +
                        1.005;
  // Must come before the cast, which is undefined for a value out of range. An end below the start
  // passes with a count under one, left to requirePoints.
  if (!(std::fabs(points) < kMostPoints)) return std::nullopt;
  return static_cast<std::int64_t>(std::floor(points));
}

class PsiDmcReader {
 public:
  explicit PsiDmcReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  void read() {
    std::string_view line;
    if (!input_.readLine(line)) return;
    std::vector<double> numbers;
    if (NumbersInLine(line, numbers) && !numbers.empty()) {
      input_.refuse("THE FIRST LINE IS NUMBERS, NOT A TITLE");
      return;
    }
    pattern_.title.assign(TrimmedText(line).substr(0, kTitleColumns));
    // Searched in the whole line, beyond the columns the title keeps, and before the next readLine
    // replaces it.
    const std::optional<float> inTitle = WavelengthInText(line);
    if (!input_.readLine(line)) return;
    const std::optional<float> wavelength = WavelengthInText(line);
    if (!input_.readLine(line)) return;
    const std::optional<Range> range = RangeIn(line);
    if (!range) {
      // A line broken off by the end of the file is no other format.
      std::string_view next;
      if (!input_.readLineOrEnd(next)) {
        if (!input_.failed()) input_.fail(ConversionStatus::unexpectedEnd);
        return;
      }
      input_.refuse("LINE 3 STATES NO 2-THETA START, STEP AND END");
      return;
    }
    const std::optional<std::int64_t> points = PointsOf(*range);
    if (!points) {
      // PointsOf gives nothing for two reasons; the sign of the step tells which one to report.
      input_.fail(range->step > 0.0F ? ConversionStatus::tooManyPoints
                                     : ConversionStatus::conversionError);
      return;
    }
    if (!input_.requirePoints(*points, ScanInput::CountFrom::range)) return;
    if (*points > input_.room()) {
      input_.fail(ConversionStatus::tooManyPoints);
      return;
    }
    if (!ReadIntensitiesAndSigmas(input_, *points)) return;
    pattern_.pointCount = static_cast<std::int32_t>(*points);
    pattern_.twoThetaStart = range->start;
    pattern_.twoThetaStep = range->step;
    // The end is that of the last point, not the stated one: 5 to 10.05 by 0.1 gives 51 points,
    // ending at 10.
    pattern_.twoThetaEnd =
        static_cast<float>(static_cast<double>(range->start) +
                           static_cast<double>(*points - 1) * static_cast<double>(range->step));
    pattern_.countTime = 0.0F;
    input_.note("no counting time per step in the file: 0 taken");
    // A wavelength on the second line goes before one in the title.
    TakeStatedWavelength(input_, wavelength ? wavelength : inTitle,
                         wavelength ? "second line" : "title");
  }

 private:
  ScanInput& input_;
  PowderPattern& pattern_;
};

}  // namespace

ConversionStatus ReadPsiDmc(Session& session) {
  ScanInput input(session);
  PsiDmcReader(input).read();
  return input.status();
}

Likeness DetectPsiDmc(const FileSample& sample) {
  if (!sample.text) return Likeness::none;
  const std::span<const std::string_view> lines = LinesToLastFilled(sample);
  if (lines.size() < 4) return Likeness::none;
  // The title is text, not the first line of a file of numbers.
  std::vector<double> numbers;
  if (NumbersInLine(lines[0], numbers)) return Likeness::none;
  const std::optional<Range> range = RangeIn(lines[2]);
  // With the end above the start, the count handed on below is at least one.
  if (!range || !(range->end > range->start)) return Likeness::none;
  const std::optional<std::int64_t> points = PointsOf(*range);
  if (!points) return Likeness::none;
  return NumberBlocksLikeness(lines.subspan(3), *points, sample.whole);
}

}  // namespace kavit
