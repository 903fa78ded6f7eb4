/*
 * Reads a scan whose header states its point count into the session's pattern, and judges whether
 * a file sample has that layout. IllD1bReader takes the text lines, the range line and the count
 * line in order, checks the count, and then reads just that many points. Since the count is
 * settled first, the point loop needs no check for room. Count and range are written to the
 * pattern only after the points and a further non-blank line have been read. DetectIllD1b applies
 * the same header parsers and asks for an exact fit of the point lines.
 */
#include "formats/ill_d1b.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"
#include "formats/support/stated_wavelength.h"

namespace kavit {

namespace {

constexpr std::size_t kTitleColumns = 60;
constexpr std::size_t kTextLines = 3;
constexpr std::size_t kPointsPerLine = 10;
constexpr double kEndMarker = -1000.0;

// Ten points a line, each (I2, F8): cells summed, intensity.
constexpr std::array<std::size_t, 2 * kPointsPerLine> kPointFields{2, 8, 2, 8, 2, 8, 2, 8, 2, 8,
                                                                   2, 8, 2, 8, 2, 8, 2, 8, 2, 8};

// The columns of a text, from 1, that lie within it.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t last) {
  // Without this test a short line would make substr throw, or make the length below wrap around.
  // A line that ends inside the range gives what it has: columns 77-85 of an 80-character line are
  // its last 4 characters.
  if (line.size() < first) return {};
  return line.substr(first - 1, std::min(line.size(), last) - (first - 1));
}

struct Range {
  float start = 0;
  float step = 0;
};

// Line 4: the start 2-theta in columns 24-31, the step in 77-85, the monitor before them.
std::optional<Range> RangeIn(std::string_view line) {
  const std::optional<float> monitor = FloatIn(Columns(line, 1, 13));
  const std::optional<float> start = FloatIn(Columns(line, 24, 31));
  const std::optional<float> step = FloatIn(Columns(line, 77, 85));
  // The monitor is required but not kept; it only helps to confirm that the line has this layout.
  // The form !(step > 0) also refuses a NaN.
  if (!monitor || !start || !step || !(*step > 0.0F)) return std::nullopt;
  return Range{*start, *step};
}

// Line 5: the point count in columns 1-4.
std::optional<std::int64_t> CountIn(std::string_view line) {
  // No lower limit is applied here, so callers have to deal with zero or negative counts
  // themselves.
  return WholeNumberIn(Columns(line, 1, 4));
}

bool IsEndMarker(std::string_view line) {
  const std::vector<std::string_view> words = WordsIn(line);
  return !words.empty() && NumberIn(words.front()) == kEndMarker;
}

class IllD1bReader {
 public:
  explicit IllD1bReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  void read() {
    std::string_view line;
    std::optional<float> wavelength;
    for (std::size_t i = 0; i < kTextLines; ++i) {
      if (!input_.readLine(line)) return;
      // The second line names the sample after the date and the user.
      if (i == 1) pattern_.title.assign(TrimmedText(line).substr(0, kTitleColumns));
      // The first wavelength found in the three text lines wins; later lines are searched only
      // while there is none.
      if (!wavelength) wavelength = WavelengthInText(line);
    }
    if (!input_.readLine(line)) return;
    const std::optional<Range> range = RangeIn(line);
    if (!range) {
      input_.refuseUnlessCut("LINE 4 STATES NO MONITOR, START AND STEP IN ITS COLUMNS");
      return;
    }
    if (!input_.readLine(line)) return;
    const std::optional<std::int64_t> count = CountIn(line);
    if (!count) {
      input_.refuseUnlessCut("LINE 5 STATES NO POINT COUNT IN COLUMNS 1-4");
      return;
    }
    if (!input_.requirePoints(*count, ScanInput::CountFrom::statement)) return;
    // This must come before readPoints, which ignores the result of storeIntensity and relies on
    // the count fitting.
    if (*count > input_.room()) {
      input_.fail(ConversionStatus::tooManyPoints);
      return;
    }
    if (!readPoints(*count)) return;
    pattern_.pointCount = static_cast<std::int32_t>(*count);
    pattern_.twoThetaStart = range->start;
    pattern_.twoThetaStep = range->step;
    // The last point lies count - 1 steps after the start: 400 points from 20 in steps of 0.1 end
    // at 59.9.
    pattern_.twoThetaEnd =
        static_cast<float>(static_cast<double>(range->start) +
                           static_cast<double>(*count - 1) * static_cast<double>(range->step));
    pattern_.countTime = 0.0F;
    input_.note("no counting time per step in the file: 0 taken");
    TakeStatedWavelength(input_, wavelength, "header");
  }

 private:
  bool readPoints(std::int64_t count) {
    std::string_view line;
    for (std::int64_t first = 0; first < count;) {
      if (!input_.readLine(line)) return false;
      // The last line may be short: a count of 25 is taken as 10, 10 and 5.
      const auto taken =
          static_cast<std::size_t>(std::min<std::int64_t>(kPointsPerLine, count - first));
      const std::vector<std::string_view> fields = FixedFields(line, kPointFields);
      // An early marker or a line with too few filled fields means fewer points than stated. Five
      // remaining points need 10 filled fields; anything beyond those is ignored.
      if (IsEndMarker(line) || FieldsFilled(line, kPointFields) < 2 * taken) {
        return input_.failShortLine();
      }
      for (std::size_t k = 0; k < taken; ++k) {
        // Only the intensity of each pair is parsed; the cell count before it has to be present
        // but its value is not used.
        const std::optional<float> intensity = FloatIn(fields[2 * k + 1]);
        if (!intensity) return input_.fail(ConversionStatus::conversionError);
        input_.storeIntensity(first + static_cast<std::int64_t>(k), *intensity);
      }
      first += static_cast<std::int64_t>(taken);
    }
    // The points end at the -1000 line: a file broken off before it may have lost digits of
    // its last intensity.
    do {
      if (!input_.readLine(line)) return false;
    } while (TrimmedText(line).empty());
    // Other text in place of the marker does not fail the scan, since all stated points are
    // already stored.
    if (!IsEndMarker(line)) input_.note("the lines after the points the file states are not read");
    return true;
  }

  ScanInput& input_;
  PowderPattern& pattern_;
};

}  // namespace

ConversionStatus ReadIllD1b(Session& session) {
  ScanInput input(session);
  IllD1bReader(input).read();
  return input.status();
}

Likeness DetectIllD1b(const FileSample& sample) {
  if (!sample.text) return Likeness::none;
  const std::span<const std::string_view> lines = LinesToLastFilled(sample);
  // Five header lines and at least one line after them are needed.
  if (lines.size() < 6) return Likeness::none;
  const std::optional<std::int64_t> count = CountIn(lines[4]);
  if (!RangeIn(lines[3]) || !count || *count < 1) return Likeness::none;
  std::int64_t points = 0;
  for (std::size_t i = 5; i < lines.size(); ++i) {
    // Once the stated points are used up, the very next line decides: with a count of 25, three
    // point lines must be followed directly by the marker. The reader is more lenient, skipping
    // blank lines and accepting other text there.
    if (points == *count) return IsEndMarker(lines[i]) ? Likeness::likely : Likeness::none;
    const std::size_t taken =
        static_cast<std::size_t>(std::min<std::int64_t>(kPointsPerLine, *count - points));
    const std::vector<std::string_view> fields = FixedFields(lines[i], kPointFields);
    // The match is exact, unlike the reader's minimum: a line with more filled fields than the
    // remaining points need is refused.
    if (FieldsFilled(lines[i], kPointFields) != 2 * taken ||
        !WordsEndWithFields(lines[i], kPointFields)) {
      return Likeness::none;
    }
    for (std::size_t k = 0; k < taken; ++k) {
      if (!FloatIn(fields[2 * k + 1])) return Likeness::none;
    }
    points += static_cast<std::int64_t>(taken);
  }
  // No marker was reached. A partial sample may simply stop before it, but a whole file that lacks
  // it is not claimed, even if its points are complete.
  return sample.whole ? Likeness::none : Likeness::likely;
}

}  // namespace kavit
