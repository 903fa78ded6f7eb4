/*
 * Reads a powder scan whose point count and 2-theta range stand on separate header lines, and
 * recognizes such files from a sample. The two statements check each other: the reader refuses a
 * file whose range does not place the stated count, and detection answers none for it. The count
 * then fixes how many intensities and sigmas are read, and the pattern's count and range are
 * filled in once both blocks are in. The outcome is left in the input, from which the entry
 * function returns the status.
 */
#include "formats/riet7.h"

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
constexpr std::size_t kTextLines = 3;

struct Range {
  float start = 0;
  float step = 0;
  float end = 0;
};

// The three numbers must lead the line, and one that AsFloat does not accept voids the whole
// range.
std::optional<Range> RangeIn(std::string_view line) {
  std::vector<double> values;
  if (!LeadingNumbers(line, 3, values)) return std::nullopt;
  const std::optional<float> start = AsFloat(values[0]);
  const std::optional<float> step = AsFloat(values[1]);
  const std::optional<float> end = AsFloat(values[2]);
  if (!start || !step || !end) return std::nullopt;
  return Range{*start, *step, *end};
}

// The point count that starts the fourth line.
std::optional<std::int64_t> CountIn(std::string_view line) {
  // Only the first word is looked at, so other entries may follow the count on its line.
  const std::vector<std::string_view> words = WordsIn(line);
  if (words.empty()) return std::nullopt;
  return WholeNumberIn(words.front());
}

// Whether the range places the stated count of points: its last point within half a step of
// the stated end.
bool RangeFitsCount(const Range& range, std::int64_t count) {
  // The negated comparison also turns away a step that is not a number.
  if (!(range.step > 0.0F) || count < 1) return false;
  const double last = static_cast<double>(range.start) +
                      static_cast<double>(count - 1) * static_cast<double>(range.step);
  // With start 5, step 0.1 and 51 points the last point is at 10: a stated end of 10.04 fits, one
  // of 10.1 does not.
  return std::fabs(last - static_cast<double>(range.end)) <= 0.5 * static_cast<double>(range.step);
}

class Riet7Reader {
 public:
  explicit Riet7Reader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  void read() {
    std::string_view line;
    std::optional<float> wavelength;
    for (std::size_t i = 0; i < kTextLines; ++i) {
      if (!input_.readLine(line)) return;
      if (i == 0) pattern_.title.assign(TrimmedText(line).substr(0, kTitleColumns));
      // The first of the text lines to state a wavelength wins; later ones are searched only while
      // none has been found.
      if (!wavelength) wavelength = WavelengthInText(line);
    }
    if (!input_.readLine(line)) return;
    const std::optional<std::int64_t> count = CountIn(line);
    if (!count) {
      input_.refuseUnlessCut("LINE 4 STATES NO POINT COUNT");
      return;
    }
    if (!input_.readLine(line)) return;
    const std::optional<Range> range = RangeIn(line);
    if (!range) {
      input_.refuseUnlessCut("LINE 5 STATES NO 2-THETA START, STEP AND END");
      return;
    }
    // The count is checked before the range is held against it, so one beyond the room is reported
    // as too many points, not as another format.
    if (!input_.requirePoints(*count, ScanInput::CountFrom::statement)) return;
    if (*count > input_.room()) {
      input_.fail(ConversionStatus::tooManyPoints);
      return;
    }
    // A range that does not place the count is not this layout's.
    if (!RangeFitsCount(*range, *count)) {
      input_.refuse("THE 2-THETA RANGE OF LINE 5 DOES NOT PLACE THE POINT COUNT OF LINE 4");
      return;
    }
    if (!ReadIntensitiesAndSigmas(input_, *count)) return;
    pattern_.pointCount = static_cast<std::int32_t>(*count);
    pattern_.twoThetaStart = range->start;
    pattern_.twoThetaStep = range->step;
    // The end is kept as stated, so it may lie up to half a step from the last point.
    pattern_.twoThetaEnd = range->end;
    pattern_.countTime = 0.0F;
    input_.note("no counting time per step in the file: 0 taken");
    TakeStatedWavelength(input_, wavelength, "title");
  }

 private:
  ScanInput& input_;
  PowderPattern& pattern_;
};

}  // namespace

ConversionStatus ReadRiet7(Session& session) {
  ScanInput input(session);
  Riet7Reader(input).read();
  return input.status();
}

Likeness DetectRiet7(const FileSample& sample) {
  if (!sample.text) return Likeness::none;
  const std::span<const std::string_view> lines = LinesToLastFilled(sample);
  // Five header lines and at least one line of numbers; the fixed indexes below rely on this.
  if (lines.size() < 6) return Likeness::none;
  const std::optional<std::int64_t> count = CountIn(lines[3]);
  const std::optional<Range> range = RangeIn(lines[4]);
  // The order matters: the count and the range are dereferenced only once both are known to be
  // there.
  if (!count || !range || !RangeFitsCount(*range, *count)) return Likeness::none;
  return NumberBlocksLikeness(lines.subspan(5), *count, sample.whole);
}

}  // namespace kavit
