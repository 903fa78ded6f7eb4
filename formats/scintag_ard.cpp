#include "formats/scintag_ard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "core/record_format.h"
#include "core/session.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

// Records of the file, in order; a record between them that holds nothing used is skipped.
constexpr std::string_view kTitleRecord = "(A30)";
constexpr std::string_view kScanRecord = "(3F12.7, F12.8, 12X, F12.8)";
constexpr std::string_view kDateRecord = "(3I4)";
constexpr std::string_view kTimeRecord = "(3I4)";
constexpr std::string_view kPointRecord = "(10X, 2F8.0)";

// The date and time of the scan as they are shown in the title, columns 31-44 and 45-57.
constexpr std::string_view kDateText = "(' Date:', I2, '-', I2, '-', I2)";
constexpr std::string_view kTimeText = "('  Time: ', I2, ':', I2)";
constexpr std::size_t kDateLength = 14;
constexpr std::size_t kTimeLength = 13;
constexpr std::size_t kDateInTitle = 30;  // 0-based position of title column 31
constexpr std::size_t kTimeInTitle = 44;
// First columns (0-based) of the three two-digit date fields, where a blank becomes a zero.
constexpr std::array<std::size_t, 3> kDateFieldStarts{6, 9, 12};

// The scan record is the file's second line: a range in it that describes no scan is reported
// after line 1, however many records have been read since.
constexpr std::int32_t kScanLine = 2;

// A copper tube: its alpha2 line and the intensity ratio go with an alpha1 near 1.5406.
constexpr float kCopperAlpha1 = 1.5406F;
constexpr float kCopperTolerance = 0.01F;

constexpr double kSecondsPerMinute = 60.0;

// Every layout of the codec, parsed once.
struct ArdLayouts {
  RecordFormat titleRecord{kTitleRecord};
  RecordFormat scanRecord{kScanRecord};
  RecordFormat dateRecord{kDateRecord};
  RecordFormat timeRecord{kTimeRecord};
  RecordFormat pointRecord{kPointRecord};
  RecordFormat dateText{kDateText};
  RecordFormat timeText{kTimeText};
};

const ArdLayouts& Layouts() {
  static const ArdLayouts layouts;
  return layouts;
}

class ArdReader {
 public:
  explicit ArdReader(Session& session) : input_(session), pattern_(input_.pattern()) {}

  ConversionStatus read() {
    const ArdLayouts& layouts = Layouts();
    if (!input_.read(layouts.titleRecord, {pattern_.title})) return input_.status();
    if (!input_.read(layouts.scanRecord,
                     {pattern_.twoThetaStart, pattern_.twoThetaEnd, pattern_.twoThetaStep,
                      pattern_.countTime, pattern_.wavelength1})) {
      return input_.status();
    }
    if (std::fabs(pattern_.wavelength1 - kCopperAlpha1) < kCopperTolerance) {
      pattern_.wavelength2 = kCopperAlpha2;
      pattern_.intensityRatio = kCopperAlpha2Ratio;
    }
    if (input_.skipLine() && readDate() && readTime() && input_.skipLine() && input_.skipLine() &&
        countPoints()) {
      readPoints();
    }
    return input_.status();
  }

 private:
  // The three date numbers in the order the instrument wrote them, each shown with two digits.
  bool readDate() {
    if (!input_.read(Layouts().dateRecord, {numbers_[0], numbers_[1], numbers_[2]})) return false;
    FixedText<60> text;
    Layouts().dateText.writeText(text.span(), {numbers_[0], numbers_[1], numbers_[2]});
    for (const std::size_t column : kDateFieldStarts) {
      if (text[column] == ' ') text[column] = '0';
    }
    std::copy_n(text.view().begin(), kDateLength, pattern_.title.span().begin() + kDateInTitle);
    return true;
  }

  // Hour and minute; the third number of the record is not used.
  bool readTime() {
    if (!input_.read(Layouts().timeRecord, {numbers_[0], numbers_[1], numbers_[2]})) return false;
    FixedText<60> text;
    Layouts().timeText.writeText(text.span(), {numbers_[0], numbers_[1]});
    std::copy_n(text.view().begin(), kTimeLength, pattern_.title.span().begin() + kTimeInTitle);
    return true;
  }

  // The count follows from the range and the step. A range that describes no scan is a fault of
  // the scan record. A scan too long to store still leaves its count in the pattern when a
  // 32-bit integer holds it.
  bool countPoints() {
    const ConversionStatus counted =
        PointsInRange(pattern_.twoThetaStart, pattern_.twoThetaEnd, pattern_.twoThetaStep,
                      input_.room(), pattern_.pointCount);
    switch (counted) {
      case ConversionStatus::success:
        return input_.requirePoints(pattern_.pointCount, ScanInput::CountFrom::range);
      case ConversionStatus::tooManyPoints:
        if (const std::optional<std::int32_t> count = UnlimitedPointsInRange(
                pattern_.twoThetaStart, pattern_.twoThetaEnd, pattern_.twoThetaStep)) {
          pattern_.pointCount = *count;
        }
        return input_.fail(counted);
      default:
        // Reported after the line before the scan record, not after the records read since.
        return input_.failAt(counted, kScanLine - 1);
    }
  }

  // The file holds rates per minute; the pattern holds counts per step. A point record holds
  // the rate and, when the first record holds one, its sigma: a record that ends before them (a
  // file cut short) holds no value for the point.
  bool readPoints() {
    static constexpr std::array<std::size_t, 2> kValueFields{8, 8};
    constexpr std::size_t kAngleColumns = 10;
    std::size_t needed = 1;
    for (std::int32_t i = 0;; ++i) {
      float rate = 0;
      float rateSigma = 0;
      std::string_view record;
      if (!input_.readLine(record)) return false;
      const std::size_t filled =
          FieldsFilled(record.substr(std::min(kAngleColumns, record.size())), kValueFields);
      if (!input_.failOn(Layouts().pointRecord.readText(record, {rate, rateSigma}))) return false;
      if (i == 0) needed = std::max<std::size_t>(filled, 1);
      if (filled < needed) return input_.failShortLine();
      float intensity = 0;
      float sigma = 0;
      if (!perStep(rate, intensity) || !perStep(rateSigma, sigma)) {
        return input_.fail(ConversionStatus::conversionError);
      }
      if (input_.storeIntensity(i, intensity)) pattern_.sigmas[static_cast<std::size_t>(i)] = sigma;
      if (i + 1 >= pattern_.pointCount) return true;
    }
  }

  // rate × countTime / 60 in double precision, stored in single precision; false when the
  // result is beyond the single-precision range.
  bool perStep(float rate, float& counts) const {
    const double value =
        static_cast<double>(rate) * static_cast<double>(pattern_.countTime) / kSecondsPerMinute;
    if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
    counts = static_cast<float>(value);
    return true;
  }

  ScanInput input_;
  PowderPattern& pattern_;
  std::array<std::int32_t, 3> numbers_{};  // the three numbers of the date or time record
};

}  // namespace

ConversionStatus ReadScintagArd(Session& session) { return ArdReader(session).read(); }

// ---- detection --------------------------------------------------------------------------------

namespace {

// Records 1-7 are the header; the points follow from record 8.
constexpr std::size_t kArdHeaderRecords = 7;
constexpr std::size_t kScanFieldsEnd = 48;  // start, end, step and count time, F12 each
constexpr std::size_t kDateFieldsEnd = 12;  // 3I4
constexpr double kMostArdPoints = 1e6;

// The scan record: four numbers filling their twelve columns each, a range that describes a
// scan, and a positive count time.
bool IsArdScanRecord(std::string_view line) {
  for (std::size_t field = 0; field < kScanFieldsEnd; field += 12) {
    if (field >= line.size() || !NumberIn(line.substr(field, 12))) return false;
  }
  float start = 0;
  float end = 0;
  float step = 0;
  float time = 0;
  float wavelength = 0;
  if (Layouts().scanRecord.readText(line, {start, end, step, time, wavelength}) !=
      IoOutcome::done) {
    return false;
  }
  const double points =
      (static_cast<double>(end) - static_cast<double>(start)) / static_cast<double>(step);
  return step > 0.0F && end >= start && time > 0.0F && points < kMostArdPoints;
}

// A date or time record: whole numbers within its twelve columns, nothing after them.
bool IsArdDateRecord(std::string_view line) {
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t c = 0;
  return TrimmedText(line.substr(std::min(line.size(), kDateFieldsEnd))).empty() &&
         !TrimmedText(line).empty() &&
         Layouts().dateRecord.readText(line, {a, b, c}) == IoOutcome::done;
}

}  // namespace

// A title, the scan record, a date and a time record among the seven header records, then one
// record of numbers per point.
Likeness DetectScintagArd(const FileSample& sample) {
  if (!sample.text) return Likeness::none;
  const std::span<const std::string_view> lines = LinesToLastFilled(sample);
  if (lines.size() <= kArdHeaderRecords || !IsArdScanRecord(lines[1]) ||
      !IsArdDateRecord(lines[3]) || !IsArdDateRecord(lines[4])) {
    return Likeness::none;
  }
  // Point records as the reader takes them: two values in fixed columns after the angle.
  for (std::size_t i = kArdHeaderRecords; i < lines.size(); ++i) {
    float rate = 0;
    float sigma = 0;
    const bool digits = lines[i].find_first_of("0123456789") != std::string_view::npos;
    if (!digits || Layouts().pointRecord.readText(lines[i], {rate, sigma}) != IoOutcome::done) {
      return Likeness::none;
    }
  }
  return Likeness::likely;
}

}  // namespace kavit
