#include "formats/scintag_ard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/record_format.h"
#include "core/session.h"

namespace kavit {

namespace {

// Records of the file, in order.
constexpr std::string_view kTitleRecord = "(A30)";
constexpr std::string_view kScanRecord = "(3F12.7, F12.8, 12X, F12.8)";
constexpr std::string_view kIgnoredRecord = "(1X)";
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

// The scan record is the file's second line: a read error found in it reports line 1.
constexpr std::int32_t kScanLine = 2;

// A copper tube: its alpha2 line and the intensity ratio go with an alpha1 near 1.5406.
constexpr float kCopperAlpha1 = 1.5406F;
constexpr float kCopperTolerance = 0.01F;
constexpr float kCopperAlpha2 = 1.54434F;
constexpr float kCopperRatio = 0.5F;

constexpr double kSecondsPerMinute = 60.0;

// Every layout of the codec, parsed once.
struct ArdLayouts {
  RecordFormat titleRecord{kTitleRecord};
  RecordFormat scanRecord{kScanRecord};
  RecordFormat ignoredRecord{kIgnoredRecord};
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
  ArdReader(Session& session, ConversionStatus& status)
      : pattern_(session.pattern),
        in_(session.inputChannel),
        status_(status),
        capacity_(std::clamp(pattern_.maxPoints, 0, PowderPattern::kCapacity)) {}

  void read() {
    const ArdLayouts& layouts = Layouts();
    if (!readRecord(layouts.titleRecord, {pattern_.title})) return;
    if (!readRecord(layouts.scanRecord,
                    {pattern_.twoThetaStart, pattern_.twoThetaEnd, pattern_.twoThetaStep,
                     pattern_.countTime, pattern_.wavelength1})) {
      return;
    }
    if (std::fabs(pattern_.wavelength1 - kCopperAlpha1) < kCopperTolerance) {
      pattern_.wavelength2 = kCopperAlpha2;
      pattern_.intensityRatio = kCopperRatio;
    }
    if (!readRecord(layouts.ignoredRecord, {})) return;
    if (!readDate() || !readTime()) return;
    if (!readRecord(layouts.ignoredRecord, {}) || !readRecord(layouts.ignoredRecord, {})) return;
    if (!countPoints()) return;
    readPoints();
  }

 private:
  bool fail(ConversionStatus status) {
    status_ = status;
    if (status == ConversionStatus::conversionError) pattern_.errorLine = line_ - 1;
    return false;
  }

  // Reads the next record; line_ is then the number of that record.
  bool readRecord(const RecordFormat& layout, std::initializer_list<ReadItem> values) {
    ++line_;
    const IoOutcome outcome = layout.read(in_, values);
    if (outcome == IoOutcome::done) return true;
    return fail(outcome == IoOutcome::endOfFile ? ConversionStatus::unexpectedEnd
                                                : ConversionStatus::conversionError);
  }

  // The three date numbers in the order the instrument wrote them, each shown with two digits.
  bool readDate() {
    if (!readRecord(Layouts().dateRecord, {numbers_[0], numbers_[1], numbers_[2]})) return false;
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
    if (!readRecord(Layouts().timeRecord, {numbers_[0], numbers_[1], numbers_[2]})) return false;
    FixedText<60> text;
    Layouts().timeText.writeText(text.span(), {numbers_[0], numbers_[1]});
    std::copy_n(text.view().begin(), kTimeLength, pattern_.title.span().begin() + kTimeInTitle);
    return true;
  }

  // The count follows from the range and the step, truncated toward zero: a quotient just
  // below a whole number gives one point fewer. An end below the start gives a count below 1,
  // which is kept. A zero step gives no count at all and is reported as a fault of the scan
  // record; a count that no 32-bit integer holds is never converted.
  bool countPoints() {
    const auto unusableScan = [this] {
      pattern_.errorLine = kScanLine - 1;
      status_ = ConversionStatus::conversionError;
      return false;
    };
    if (pattern_.twoThetaStep == 0.0F) return unusableScan();
    const double quotient =
        (static_cast<double>(pattern_.twoThetaEnd) - static_cast<double>(pattern_.twoThetaStart)) /
            static_cast<double>(pattern_.twoThetaStep) +
        1.0;
    if (!std::isfinite(quotient)) return unusableScan();
    const double count = std::trunc(quotient);
    constexpr double kLargest = std::numeric_limits<std::int32_t>::max();
    constexpr double kSmallest = std::numeric_limits<std::int32_t>::min();
    if (count > static_cast<double>(capacity_)) {
      // The pattern keeps the computed count when it can hold it.
      if (count <= kLargest) pattern_.pointCount = static_cast<std::int32_t>(count);
      return fail(ConversionStatus::tooManyPoints);
    }
    if (count < kSmallest) return unusableScan();
    pattern_.pointCount = static_cast<std::int32_t>(count);
    return true;
  }

  // The file holds rates per minute; the pattern holds counts per step. The test follows the
  // first record, so one record is read even for a count below 1.
  bool readPoints() {
    for (std::int32_t i = 0;; ++i) {
      float rate = 0;
      float rateSigma = 0;
      if (!readRecord(Layouts().pointRecord, {rate, rateSigma})) return false;
      float intensity = 0;
      float sigma = 0;
      if (!perStep(rate, intensity) || !perStep(rateSigma, sigma)) {
        return fail(ConversionStatus::conversionError);
      }
      if (i < capacity_) {
        const auto at = static_cast<std::size_t>(i);
        pattern_.intensities[at] = intensity;
        pattern_.sigmas[at] = sigma;
      }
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

  PowderPattern& pattern_;
  Channel& in_;
  ConversionStatus& status_;
  const std::int32_t capacity_;
  std::int32_t line_ = 0;
  std::array<std::int32_t, 3> numbers_{};  // the three numbers of the date or time record
};

}  // namespace

ConversionStatus ReadScintagArd(Session& session) {
  ConversionStatus status = ConversionStatus::success;
  ArdReader(session, status).read();
  return status;
}

}  // namespace kavit
