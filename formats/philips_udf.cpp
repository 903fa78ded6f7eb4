#include "formats/philips_udf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/fixed_text.h"
#include "core/record_format.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

// Keys are looked for in the first 60 columns of a header line.
constexpr std::size_t kHeaderColumns = 60;
// Header values sit where a key starting in column 1 puts them, whatever the key's position.
// Instruments that write wider or unpadded values put them elsewhere: a line of the form
// "key, value, value,/" whose values do not stand within these columns has them read whole
// from its comma-separated fields instead.
constexpr std::string_view kStepAfterComma = "(13X, F8.3)";        // columns 14-21
constexpr std::string_view kAngleRange = "(15X, F9.4, 1X, F9.4)";  // columns 16-24 and 26-34
constexpr std::string_view kStepOrTime = "(14X, F7.3)";            // columns 15-21
constexpr std::string_view kWavelength = "(12X, F8.5)";            // columns 13-20
constexpr std::string_view kRatio = "(13X, F8.5)";                 // columns 14-21

// The title runs from column 13 to two columns before the first "/", leaving out the comma.
constexpr std::size_t kTitleColumn = 13;

struct UdfLayouts {
  RecordFormat stepAfterComma{kStepAfterComma};
  RecordFormat angleRange{kAngleRange};
  RecordFormat stepOrTime{kStepOrTime};
  RecordFormat wavelength{kWavelength};
  RecordFormat ratio{kRatio};
};

const UdfLayouts& Layouts() {
  static const UdfLayouts layouts;
  return layouts;
}

enum class HeaderKey { title, values, rawScan };

struct KeyRule {
  std::string_view text;
  HeaderKey key;
  const RecordFormat UdfLayouts::*layout;
  float PowderPattern::*first;
  float PowderPattern::*second;  // nullptr for a single value
};

// Tested in this order; the first key found anywhere in a line decides how it is used. The step
// key followed directly by its comma is tested before the bare key, which reads one column on.
constexpr std::array<KeyRule, 9> kKeys{{
    {"SampleIdent,", HeaderKey::title, nullptr, nullptr, nullptr},
    {"ScanStepSize,", HeaderKey::values, &UdfLayouts::stepAfterComma, &PowderPattern::twoThetaStep,
     nullptr},
    {"DataAngleRange", HeaderKey::values, &UdfLayouts::angleRange, &PowderPattern::twoThetaStart,
     &PowderPattern::twoThetaEnd},
    {"ScanStepSize", HeaderKey::values, &UdfLayouts::stepOrTime, &PowderPattern::twoThetaStep,
     nullptr},
    {"ScanStepTime", HeaderKey::values, &UdfLayouts::stepOrTime, &PowderPattern::countTime,
     nullptr},
    {"LabdaAlpha1", HeaderKey::values, &UdfLayouts::wavelength, &PowderPattern::wavelength1,
     nullptr},
    {"LabdaAlpha2", HeaderKey::values, &UdfLayouts::wavelength, &PowderPattern::wavelength2,
     nullptr},
    {"RatioAlpha21", HeaderKey::values, &UdfLayouts::ratio, &PowderPattern::intensityRatio,
     nullptr},
    {"RawScan", HeaderKey::rawScan, nullptr, nullptr, nullptr},
}};

class UdfReader {
 public:
  explicit UdfReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  void read() {
    if (!readHeader()) return;
    if (!countPoints()) return;
    if (pattern_.wavelength2 == 0.0F) pattern_.intensityRatio = 0.0F;
    readCounts();
  }

 private:
  bool readHeader() {
    while (true) {
      if (!input_.readLine(record_)) return false;
      line_.assign(record_);
      const std::string_view line = line_.view();
      const auto rule = std::find_if(kKeys.begin(), kKeys.end(), [&](const KeyRule& k) {
        return line.find(k.text) != std::string_view::npos;
      });
      if (rule == kKeys.end()) continue;
      switch (rule->key) {
        case HeaderKey::title:
          readTitle(line);
          break;
        case HeaderKey::values:
          if (!readValues(*rule, line)) return false;
          break;
        case HeaderKey::rawScan:
          return true;
      }
    }
  }

  // From column 13, wherever the key stands, to two columns before the line's first "/"; blank
  // when the line has no "/" or the slash leaves no room for a title.
  void readTitle(std::string_view line) {
    const std::size_t slash = line.find('/');
    const std::size_t end = slash == std::string_view::npos ? 0 : slash + 1;  // column of "/"
    if (end < kTitleColumn + 2) {
      pattern_.title.clear();
      return;
    }
    pattern_.title.assign(line.substr(kTitleColumn - 1, end - 1 - kTitleColumn));
  }

  // A value that cannot be read is reported in the header line just read, which holds it.
  bool readValues(const KeyRule& rule, std::string_view line) {
    const RecordFormat& layout = Layouts().*rule.layout;
    const std::size_t count = rule.second == nullptr ? 1 : 2;
    std::string_view key = rule.text;
    if (key.ends_with(',')) key.remove_suffix(1);
    const std::vector<std::string_view> fields = FieldsAfterKey(record_, key, ',');
    if (fields.size() >= count &&
        !ValuesInColumns(layout, record_, std::span(fields).first(count))) {
      return readFields(rule, fields);
    }
    const IoOutcome outcome =
        rule.second == nullptr
            ? layout.readText(line, {pattern_.*rule.first})
            : layout.readText(line, {pattern_.*rule.first, pattern_.*rule.second});
    if (outcome != IoOutcome::done) return input_.fail(ConversionStatus::conversionError);
    return true;
  }

  // The values as written, to their last digit; a value without a point is a whole number.
  bool readFields(const KeyRule& rule, std::span<const std::string_view> fields) {
    const std::optional<float> first = FloatIn(fields[0]);
    const std::optional<float> second =
        rule.second == nullptr ? std::optional<float>(0.0F) : FloatIn(fields[1]);
    if (!first || !second) return input_.fail(ConversionStatus::conversionError);
    pattern_.*rule.first = *first;
    if (rule.second != nullptr) pattern_.*rule.second = *second;
    return true;
  }

  // The range alone fixes how many counts are read; the "RawScan" line is the one at which a
  // range describing no scan, or a scan of no point, is reported.
  bool countPoints() {
    std::int32_t points = 0;
    const ConversionStatus counted =
        PointsInRange(pattern_.twoThetaStart, pattern_.twoThetaEnd, pattern_.twoThetaStep,
                      pattern_.maxPoints, points);
    if (counted != ConversionStatus::success) return input_.fail(counted);
    if (!input_.requirePoints(points, ScanInput::CountFrom::range)) return false;
    pattern_.pointCount = points;
    return true;
  }

  // Whole counts separated by commas or blanks, of any width and any number to a line, as
  // instruments and programs write them ("     123,     456," or "123,456" or "123 456"); the
  // slash after the last one ends them. The range alone fixes how many are read.
  bool readCounts() {
    return input_.readNumbers(pattern_.pointCount, [this](std::int64_t index, double count) {
      if (!IsWholeCount(count)) return input_.fail(ConversionStatus::conversionError);
      input_.storeIntensity(index, static_cast<float>(count));
      return true;
    });
  }

  static bool IsWholeCount(double number) {
    constexpr double kLargest = std::numeric_limits<std::int32_t>::max();
    return std::trunc(number) == number && std::fabs(number) <= kLargest;
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  std::string_view record_;  // the header line read last, whole
  FixedText<kHeaderColumns> line_;
};

}  // namespace

ConversionStatus ReadPhilipsUdf(Session& session) {
  ScanInput input(session);
  UdfReader(input).read();
  return input.status();
}

// ---- detection --------------------------------------------------------------------------------

// Header lines of "Key,value,/", each key at the start of its line, then the line "RawScan".
Likeness DetectPhilipsUdf(const FileSample& sample) {
  constexpr std::array<std::string_view, 8> kHeaderKeys{
      "SampleIdent,", "DataAngleRange,", "ScanStepSize,", "ScanStepTime,",
      "LabdaAlpha1,", "LabdaAlpha2,",    "RatioAlpha21,", "Anode,"};
  if (!sample.text) return Likeness::none;
  std::size_t keys = 0;
  for (const std::string_view line : FirstLines(sample, kHeaderLines)) {
    const std::string_view text = TrimmedText(line);
    if (text.starts_with("RawScan")) return keys >= 1 ? Likeness::certain : Likeness::none;
    for (const std::string_view key : kHeaderKeys) {
      if (text.starts_with(key)) ++keys;
    }
  }
  return keys >= 2 && !sample.whole ? Likeness::likely : Likeness::none;
}

}  // namespace kavit
