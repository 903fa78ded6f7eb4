#include "formats/mdi_mdi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "core/free_format_read.h"
#include "core/record_format.h"
#include "core/session.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

constexpr std::string_view kTitleLine = "(A60)";
constexpr std::string_view kFullDataLine = "(8I8)";
constexpr std::int32_t kCountsPerLine = 8;
constexpr std::size_t kCountColumns = 8;

// A wavelength near 1.54 means a copper tube, whose alpha1 line this format takes as 1.5405.
constexpr float kCopperWavelength = 1.54F;
constexpr float kCopperTolerance = 0.1F;
constexpr float kCopperAlpha1 = 1.5405F;

// Every layout of the codec, parsed once.
struct MdiLayouts {
  RecordFormat titleLine{kTitleLine};
  RecordFormat fullDataLine{kFullDataLine};
};

const MdiLayouts& Layouts() {
  static const MdiLayouts layouts;
  return layouts;
}

class MdiReader {
 public:
  explicit MdiReader(Session& session) : input_(session), pattern_(input_.pattern()) {}

  ConversionStatus read() {
    if (input_.read(Layouts().titleLine, {pattern_.title}) && readHeaderValues() && countFits() &&
        input_.requirePoints(pattern_.pointCount, ScanInput::CountFrom::statement)) {
      readCounts();
    }
    return input_.status();
  }

 private:
  // Start, step, a number and a word of no use here, the wavelength, the end and the count.
  // Only the wavelength's kind of tube is kept. A value left null keeps what it held: the
  // pattern's fields their previous values, the wavelength 0.
  bool readHeaderValues() {
    std::int32_t unusedNumber = 0;
    FixedText<2> unusedWord;
    float wavelength = 0;
    if (!input_.readFree({pattern_.twoThetaStart, pattern_.twoThetaStep, unusedNumber, unusedWord,
                          wavelength, pattern_.twoThetaEnd, pattern_.pointCount})) {
      return false;
    }
    const bool copper = std::fabs(wavelength - kCopperWavelength) < kCopperTolerance;
    pattern_.wavelength1 = copper ? kCopperAlpha1 : 0.0F;
    pattern_.wavelength2 = copper ? kCopperAlpha2 : 0.0F;
    pattern_.intensityRatio = copper ? kCopperAlpha2Ratio : 0.0F;
    return true;
  }

  // A point count above maxPoints is refused before any data line is read.
  bool countFits() {
    return pattern_.pointCount <= input_.room() || input_.fail(ConversionStatus::tooManyPoints);
  }

  // Full lines of eight counts in fixed columns, then the rest read free-format. The first full
  // line shows whether the counts stand in their columns; counts separated by tabs, or by blanks
  // in columns of other widths, which the fixed columns would join or cut, are read as such
  // numbers instead.
  bool readCounts() {
    const std::int32_t fullLines = pattern_.pointCount / kCountsPerLine;  // toward zero
    for (std::int32_t k = 0; k < fullLines; ++k) {
      std::string_view line;
      if (!input_.readLine(line)) return false;
      if (k == 0 && FieldsMisreadNumbers(line, kCountColumns, kCountsPerLine)) {
        return readSeparatedCounts(line);
      }
      static constexpr std::array<std::size_t, kCountsPerLine> kFields{8, 8, 8, 8, 8, 8, 8, 8};
      if (Layouts().fullDataLine.readText(line, {std::span<std::int32_t>(counts_)}) !=
          IoOutcome::done) {
        return input_.fail(ConversionStatus::conversionError);
      }
      if (FieldsFilled(line, kFields) < kFields.size()) return input_.failShortLine();
      store(k * kCountsPerLine, kCountsPerLine);
    }
    const std::int32_t rest = std::max(pattern_.pointCount - fullLines * kCountsPerLine, 0);
    if (rest == 0 && fullLines > 0) {
      // The counts ended with a full line: the line the last read takes after it may be missing.
      std::string_view ignored;
      return input_.readLineOrEnd(ignored) || !input_.failed();
    }
    // The rest stand as numbers of any width; each one is read from the file, none is kept
    // from the line above.
    const std::int32_t first = fullLines * kCountsPerLine;
    return input_.readNumbers(rest, [this, first](std::int64_t i, double number) {
      if (!IsWholeCount(number)) return input_.fail(ConversionStatus::conversionError);
      input_.storeIntensity(first + i, static_cast<float>(number));
      return true;
    });
  }

  // Counts separated by blanks, tabs or commas, any number of them to a line, from `line` on
  // until the point count is reached; blank lines hold none. Each is a whole number, as in the
  // columns.
  bool readSeparatedCounts(std::string_view line) {
    const std::int32_t points = pattern_.pointCount;
    std::int32_t stored = 0;
    std::vector<double> numbers;
    while (true) {
      if (!NumbersInLine(line, numbers)) return input_.fail(ConversionStatus::conversionError);
      for (const double number : numbers) {
        if (stored == points) break;  // numbers past the last count are not read
        if (!IsWholeCount(number)) return input_.fail(ConversionStatus::conversionError);
        input_.storeIntensity(stored++, static_cast<float>(number));
      }
      if (stored == points) return true;
      if (!input_.readLine(line)) return false;
    }
  }

  static bool IsWholeCount(double number) {
    constexpr double kLargest = std::numeric_limits<std::int32_t>::max();
    return std::trunc(number) == number && std::fabs(number) <= kLargest;
  }

  // The first n counts of the work array, as reals, from intensities[first] on.
  void store(std::int32_t first, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
      input_.storeIntensity(first + i, static_cast<float>(counts_[static_cast<std::size_t>(i)]));
    }
  }

  ScanInput input_;
  PowderPattern& pattern_;
  std::array<std::int32_t, kCountsPerLine> counts_{};  // the counts of one line
};

}  // namespace

ConversionStatus ReadMdiMdi(Session& session) { return MdiReader(session).read(); }

// ---- detection --------------------------------------------------------------------------------

// A title, the seven header values on the second line (start, step, a number, the tube's
// element, the wavelength, end and count), then the counts, eight to a line.
Likeness DetectMdiMdi(const FileSample& sample) {
  constexpr std::size_t kHeaderValues = 7;
  constexpr std::size_t kWordValue = 3;  // the element of the tube: "CU"
  constexpr std::size_t kCountsOnALine = 8;
  if (!sample.text) return Likeness::none;
  const std::span<const std::string_view> lines = LinesToLastFilled(sample);
  if (lines.size() < 3) return Likeness::none;
  std::string header(lines[1]);
  std::replace(header.begin(), header.end(), ',', ' ');
  const std::vector<std::string_view> values = WordsIn(header);
  if (values.size() < kHeaderValues) return Likeness::none;
  std::array<double, kHeaderValues> numbers{};
  for (std::size_t i = 0; i < kHeaderValues; ++i) {
    const std::optional<double> number = NumberIn(values[i]);
    if ((i == kWordValue) == number.has_value()) return Likeness::none;
    if (number) numbers[i] = *number;
  }
  const double step = numbers[1];
  const double count = numbers[6];
  if (!(step > 0.0) || numbers[5] < numbers[0] || count < 1.0 || count != std::trunc(count)) {
    return Likeness::none;
  }
  std::vector<double> counts;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (!NumbersInLine(lines[i], counts) || counts.size() > kCountsOnALine) return Likeness::none;
  }
  if (!sample.whole) return Likeness::likely;
  const auto lines8 = static_cast<double>(lines.size() - 2);
  const double needed = std::floor(count / static_cast<double>(kCountsOnALine)) + 1.0;
  return lines8 >= needed - 1.0 && lines8 <= needed ? Likeness::likely : Likeness::none;
}

}  // namespace kavit
