#include "formats/dbw.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/record_format.h"
#include "core/session.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

// Start, step and end in degrees 2-theta, two blanks, the title.
constexpr std::string_view kHeaderLine = "(3F8.3, 2X, A50)";
// Eight whole intensities; a written line adds the 2-theta of its last slot.
constexpr std::string_view kDataLineRead = "(I7, 7I8)";
constexpr std::string_view kDataLineWrite = "(I7, 7I8, 1X, F8.3)";
constexpr std::size_t kValuesPerLine = 8;

// The columns of those fields, to see whether a file keeps them.
constexpr std::array<std::size_t, 3> kHeaderFields{8, 8, 8};
constexpr std::array<std::size_t, kValuesPerLine> kDataFields{7, 8, 8, 8, 8, 8, 8, 8};
constexpr std::size_t kHeaderValues = 3;
constexpr std::size_t kTitleColumns = 50;
// Other programs write the counts as reals, eight or ten to a line, in fields of any width.
constexpr std::size_t kWideValuesPerLine = 10;

// Every layout of the codec, parsed once.
struct DbwLayouts {
  RecordFormat headerLine{kHeaderLine};
  RecordFormat dataLineRead{kDataLineRead};
  RecordFormat dataLineWrite{kDataLineWrite};
};

const DbwLayouts& Layouts() {
  static const DbwLayouts layouts;
  return layouts;
}

// A value truncated toward zero to a whole number; nothing when it is no number or lies outside
// the int32 range.
std::optional<std::int32_t> TruncatedWhole(double value) {
  constexpr double kLimit = 2147483648.0;  // 2^31
  if (!(value > -kLimit - 1.0 && value < kLimit)) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// ---- writing ----------------------------------------------------------------------------------

// Each line is labelled, in whole millidegrees, with the 2-theta of its eighth slot: the first
// label and the increase per line are both truncated, so the labels drift by up to a
// millidegree per line. The intensities and the header do not depend on them.
class LineLabels {
 public:
  explicit LineLabels(const PowderPattern& pattern)
      : first_(TruncatedWhole(1000.0 * (static_cast<double>(pattern.twoThetaStart) +
                                        7.0 * static_cast<double>(pattern.twoThetaStep)))),
        perLine_(TruncatedWhole(8000.0 * static_cast<double>(pattern.twoThetaStep))) {}

  // The label of line r in degrees; nothing when the scan's numbers give no label.
  std::optional<float> degrees(std::size_t line) const {
    if (!first_ || !perLine_) return std::nullopt;
    const std::int64_t millidegrees =
        std::int64_t{*first_} + static_cast<std::int64_t>(line) * std::int64_t{*perLine_};
    return static_cast<float>(millidegrees) / 1000.0F;
  }

 private:
  std::optional<std::int32_t> first_;
  std::optional<std::int32_t> perLine_;
};

bool WriteAll(Session& session) {
  const PowderPattern& pattern = session.pattern;
  RecordSink& out = session.outputChannel;
  // A50 takes the first 50 of the title's 60 characters.
  if (Layouts().headerLine.write(out, {pattern.twoThetaStart, pattern.twoThetaStep,
                                       pattern.twoThetaEnd, pattern.title}) != IoOutcome::done) {
    return false;
  }
  const LineLabels labels(pattern);
  const std::size_t points = PointsHeld(pattern);
  for (std::size_t first = 0, line = 0; first < points; first += kValuesPerLine, ++line) {
    // Whole numbers, truncated toward zero; the last line's empty slots are zeros.
    std::array<std::int32_t, kValuesPerLine> counts{};
    for (std::size_t i = 0; i < kValuesPerLine && first + i < points; ++i) {
      const auto count = TruncatedWhole(static_cast<double>(pattern.intensities[first + i]));
      if (!count) return false;  // far too wide for its field
      counts[i] = *count;
    }
    const auto label = labels.degrees(line);
    if (!label) return false;
    if (Layouts().dataLineWrite.write(out, {std::span<const std::int32_t>(counts), *label}) !=
        IoOutcome::done) {
      return false;
    }
  }
  return true;
}

// ---- reading ----------------------------------------------------------------------------------

// The header's start, step and end stand in three eight-column fields unless the fields cut
// through numbers that a writer spaced otherwise ("  15.00000    0.020   120.0400"): then they
// are the first three numbers of the line, of any width, and the title follows them.
bool HeaderKeepsItsColumns(std::string_view line) {
  return !FieldsCutThroughNumbers(FixedFields(line, kHeaderFields));
}

// The counts stand in the fixed whole-number fields unless the first data line shows otherwise
// in the fields that it fills: counts that do not end where the fields end (eight columns
// each, say), or counts written with a decimal point.
bool DataKeepsItsColumns(std::string_view firstLine, std::size_t taken) {
  const auto widths = std::span(kDataFields).first(std::min(kDataFields.size(), taken));
  const std::vector<std::string_view> fields = FixedFields(firstLine, widths);
  return WordsEndWithFields(firstLine, widths) &&
         std::none_of(fields.begin(), fields.end(), [](std::string_view field) {
           return field.find('.') != std::string_view::npos;
         });
}

class DbwReader {
 public:
  explicit DbwReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  void read() {
    if (!readHeader()) return;
    input_.session().questions.askWavelengths(pattern_);
    readData();
  }

 private:
  bool readHeader() {
    float start = 0;
    float step = 0;
    float end = 0;
    FixedText<60> title;  // the 50 characters read, then 10 blanks
    std::string_view line;
    if (!nextFilledLine(line, true)) return false;
    if (HeaderKeepsItsColumns(line)) {
      if (!input_.failOn(Layouts().headerLine.readText(line, {start, step, end, title}))) {
        return false;
      }
    } else if (!readSpacedHeader(line, start, step, end, title)) {
      return input_.fail(ConversionStatus::conversionError);
    }
    pattern_.twoThetaStart = start;
    pattern_.twoThetaStep = step;
    pattern_.twoThetaEnd = end;  // kept as read, whatever the count
    pattern_.title = title;
    pattern_.countTime = 0;
    // A step of 0 or less describes no scan of this format: the header line is at fault, before
    // any count is worked out. An end below the start gives a scan of no point.
    if (!(step > 0.0F)) return input_.fail(ConversionStatus::conversionError);
    const ConversionStatus counted =
        PointsInRange(start, end, step, pattern_.maxPoints, pattern_.pointCount);
    if (counted != ConversionStatus::success) return input_.fail(counted);
    return input_.requirePoints(pattern_.pointCount, ScanInput::CountFrom::range);
  }

  // The next line that holds anything: files written for refinement programs space the counts
  // with blank lines, and may open with blank or comment ("!", "#") lines before the header.
  bool nextFilledLine(std::string_view& line, bool header) {
    while (true) {
      if (!input_.readLine(line)) return false;
      const std::size_t first = line.find_first_not_of(" \t");
      if (first == std::string_view::npos) continue;
      if (header && (line[first] == '!' || line[first] == '#')) continue;
      return true;
    }
  }

  // Three numbers of any width, then the title: its first 50 characters after the blanks.
  static bool readSpacedHeader(std::string_view line, float& start, float& step, float& end,
                               FixedText<60>& title) {
    std::vector<double> values;
    std::string_view rest;
    if (!LeadingNumbers(line, kHeaderValues, values, &rest)) return false;
    const std::optional<float> a = AsFloat(values[0]);
    const std::optional<float> b = AsFloat(values[1]);
    const std::optional<float> c = AsFloat(values[2]);
    if (!a || !b || !c) return false;
    start = *a;
    step = *b;
    end = *c;
    const std::size_t first = std::min(rest.find_first_not_of(" \t,"), rest.size());
    title.assign(rest.substr(first, kTitleColumns));
    return true;
  }

  // Full lines, then the first values of one more line; nothing after it is read, nor the
  // slots of the last line past the last point.
  bool readData() {
    const std::size_t points = PointsHeld(pattern_);
    std::size_t perLine = kValuesPerLine;
    bool fixedColumns = true;
    for (std::size_t first = 0; first < points; first += perLine) {
      std::string_view line;
      if (!nextFilledLine(line, false)) return false;
      if (first == 0) {
        fixedColumns = DataKeepsItsColumns(line, std::min(kValuesPerLine, points));
        if (!fixedColumns) perLine = spacedValuesPerLine(line);
      }
      const std::size_t taken = std::min(perLine, points - first);
      // A line that ends before the counts the range still needs (a file cut short) holds no
      // value for them.
      std::vector<double> numbers;
      if (!fixedColumns && NumbersInLine(line, numbers) && numbers.size() < taken) {
        return input_.failShortLine();
      }
      if (!(fixedColumns ? readFixedLine(line, first, taken)
                         : readSpacedLine(line, first, taken))) {
        return input_.fail(ConversionStatus::conversionError);
      }
      if (fixedColumns && FieldsFilled(line, kDataFields) < taken) return input_.failShortLine();
    }
    return true;
  }

  // Ten to a line when the first line holds ten numbers, else eight (a label may follow them).
  static std::size_t spacedValuesPerLine(std::string_view firstLine) {
    std::vector<double> values;
    return LeadingNumbers(firstLine, kWideValuesPerLine, values) ? kWideValuesPerLine
                                                                 : kValuesPerLine;
  }

  // As a Fortran read of `taken` items: the fields after them are not converted.
  bool readFixedLine(std::string_view line, std::size_t first, std::size_t taken) {
    std::array<std::int32_t, kValuesPerLine> values{};
    if (Layouts().dataLineRead.readText(line, {std::span<std::int32_t>(values).first(taken)}) !=
        IoOutcome::done) {
      return false;
    }
    for (std::size_t i = 0; i < taken; ++i) {
      input_.storeIntensity(static_cast<std::int64_t>(first + i), static_cast<float>(values[i]));
    }
    return true;
  }

  bool readSpacedLine(std::string_view line, std::size_t first, std::size_t taken) {
    std::vector<double> values;
    if (!LeadingNumbers(line, taken, values)) return false;
    for (std::size_t i = 0; i < taken; ++i) {
      const std::optional<float> value = AsFloat(values[i]);
      if (!value) return false;
      input_.storeIntensity(static_cast<std::int64_t>(first + i), *value);
    }
    return true;
  }

  ScanInput& input_;
  PowderPattern& pattern_;
};

}  // namespace

ConversionStatus ReadDbw(Session& session) {
  ScanInput input(session);
  DbwReader(input).read();
  return input.status();
}

ConversionStatus WriteDbw(Session& session) {
  return WriteAll(session) ? ConversionStatus::success : ConversionStatus::conversionError;
}

// ---- detection --------------------------------------------------------------------------------

namespace {

// Programs write eight or ten counts to a line; the writer here adds the 2-theta of the line.
constexpr std::size_t kFewestCountsPerLine = 8;
constexpr std::size_t kMostNumbersPerLine = 11;
constexpr double kMostDbwPoints = 1e6;
constexpr std::size_t kFullDataLine = 63;  // (I7, 7I8)

// The first three numbers of the header line, before the title: start, step and end.
std::optional<std::array<double, 3>> DbwRange(std::string_view line) {
  std::array<double, 3> range{};
  std::size_t found = 0;
  std::size_t at = 0;
  while (found < range.size()) {
    at = line.find_first_not_of(" \t,", at);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t end = std::min(line.find_first_of(" \t,", at), line.size());
    const std::optional<double> value = NumberIn(line.substr(at, end - at));
    if (!value) return std::nullopt;
    range[found++] = *value;
    at = end;
  }
  return range;
}

// How many numbers a data line holds; nothing when it holds anything else. Counts too wide
// for their columns run together: a line that the reader's eight fixed columns read holds at
// least eight.
std::optional<std::size_t> DbwNumbersIn(std::string_view line, std::vector<double>& values) {
  const bool separated =
      NumbersInLine(line, values) && !values.empty() && values.size() <= kMostNumbersPerLine;
  static const RecordFormat kEightCounts("(I7, 7I8)");
  std::array<std::int32_t, kFewestCountsPerLine> counts{};
  if (line.size() >= kFullDataLine &&
      kEightCounts.readText(line, {std::span<std::int32_t>(counts)}) == IoOutcome::done) {
    return std::max(separated ? values.size() : 0, kFewestCountsPerLine);
  }
  if (!separated) return std::nullopt;
  return values.size();
}

}  // namespace

// A header line of start, step and end (and a title), then lines of counts only, eight or more
// to a line but the last; seen whole, as many lines as the range has points for.
Likeness DetectDbw(const FileSample& sample) {
  if (!sample.text) return Likeness::none;
  const std::span<const std::string_view> lines = LinesToLastFilled(sample);
  if (lines.size() < 2) return Likeness::none;
  const std::optional<std::array<double, 3>> range = DbwRange(lines[0]);
  if (!range) return Likeness::none;
  const auto [start, step, end] = *range;
  // A scan of a single point has no step: the writer gives it 0, with the end at the start.
  const bool onePoint = step == 0.0 && end == start;
  if (!onePoint && (!(step > 0.0) || !(end >= start) || (end - start) / step >= kMostDbwPoints)) {
    return Likeness::none;
  }
  // The count truncated, a quotient a hair below a whole number taken as it.
  const auto points = onePoint ? 1 : static_cast<std::int64_t>((end - start) / step + 1.001);
  std::vector<double> values;
  std::int64_t numbers = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::optional<std::size_t> held = DbwNumbersIn(lines[i], values);
    if (!held) return Likeness::none;
    const bool lastLine = sample.whole && i + 1 == lines.size();
    if (!lastLine && *held < kFewestCountsPerLine) return Likeness::none;
    numbers += static_cast<std::int64_t>(*held);
  }
  if (!sample.whole) return Likeness::likely;
  // Eight to ten counts a line, a 2-theta label after each line's counts at most.
  const auto dataLines = static_cast<std::int64_t>(lines.size() - 1);
  const bool enough = numbers >= points && dataLines >= (points + 9) / 10;
  const bool notTooMany = dataLines <= (points + 7) / 8 + 1;
  return enough && notTooMany ? Likeness::likely : Likeness::none;
}

}  // namespace kavit
