#include "formats/siemens_uxd.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/record_format.h"
#include "core/session.h"

namespace kavit {

namespace {

// Writing.
constexpr std::string_view kCommentLine = "(A)";
constexpr std::string_view kSampleLines = "('_SAMPLE=''', A, '''', /, '_WL1=', F8.5)";
constexpr std::string_view kAlpha2Lines = "('_WL2=', F8.5, /, '_WLRATIO=', F8.5)";
constexpr std::string_view kScanLines =
    "('_STEPTIME=', F7.3, /, '_STEPSIZE=', F7.4, /, '_START=', F7.3, /, '_STEPCOUNT=', I5, /, "
    "'_COUNTS')";
constexpr std::string_view kCountsLine = "(8F8.0)";

// Reading.
constexpr std::string_view kCountingLine = "(8I8)";
constexpr std::size_t kHeaderColumnsRead = 60;
constexpr std::size_t kLineColumns = 80;
constexpr std::size_t kValuesPerLine = 8;

constexpr std::string_view kCommentStart = ";  converted from ";
constexpr std::size_t kMaxPathShown = 62;

// Every layout of the codec, parsed once.
struct UxdLayouts {
  RecordFormat commentLine{kCommentLine};
  RecordFormat sampleLines{kSampleLines};
  RecordFormat alpha2Lines{kAlpha2Lines};
  RecordFormat scanLines{kScanLines};
  RecordFormat countsLine{kCountsLine};
  RecordFormat countingLine{kCountingLine};
  RecordFormat f8p5{"(F8.5)"};
  RecordFormat f8p3{"(F8.3)"};
  RecordFormat i5{"(I5)"};
  RecordFormat f5p1{"(F5.1)"};
};

const UxdLayouts& Layouts() {
  static const UxdLayouts layouts;
  return layouts;
}

enum class HeaderKey { sample, value, stepCount, counts };

struct KeyRule {
  std::string_view text;
  HeaderKey key;
  std::size_t fieldWidth;                  // characters after the line's first '='
  const RecordFormat UxdLayouts::*layout;  // how that field is read
  float PowderPattern::*field;             // which real it sets
};

// Tested in this order; the first key found anywhere in a line decides how it is used.
constexpr std::array<KeyRule, 9> kKeys{{
    {"_SAMPLE=", HeaderKey::sample, 0, nullptr, nullptr},
    {"_STEPSIZE", HeaderKey::value, 9, &UxdLayouts::f8p5, &PowderPattern::twoThetaStep},
    {"_START", HeaderKey::value, 9, &UxdLayouts::f8p3, &PowderPattern::twoThetaStart},
    {"_STEPCOUNT", HeaderKey::stepCount, 5, &UxdLayouts::i5, nullptr},
    {"_STEPTIME", HeaderKey::value, 5, &UxdLayouts::f5p1, &PowderPattern::countTime},
    {"_WL1", HeaderKey::value, 8, &UxdLayouts::f8p5, &PowderPattern::wavelength1},
    {"_WL2", HeaderKey::value, 8, &UxdLayouts::f8p5, &PowderPattern::wavelength2},
    {"_WLRATIO", HeaderKey::value, 8, &UxdLayouts::f8p5, &PowderPattern::intensityRatio},
    {"_COUNTS", HeaderKey::counts, 0, nullptr, nullptr},
}};

// Column (1-based) of the first of `run` consecutive blanks in the text; 0 when there is none.
std::size_t FirstBlankRun(std::string_view text, std::size_t run) {
  const std::size_t at = text.find(std::string(run, ' '));
  return at == std::string_view::npos ? 0 : at + 1;
}

std::size_t PointsHeld(const PowderPattern& pattern) {
  return static_cast<std::size_t>(std::clamp(pattern.pointCount, 0, PowderPattern::kCapacity));
}

// ---- writing ----------------------------------------------------------------------------------

std::array<char, kLineColumns> CommentLine(const PowderPattern& pattern) {
  std::array<char, kLineColumns> line{};
  line.fill(' ');
  std::copy(kCommentStart.begin(), kCommentStart.end(), line.begin());
  // The path up to and including its first blank: a path holding a blank is cut there.
  const std::string_view path = pattern.inputPath.view();
  const std::size_t blank = path.find(' ');
  const std::size_t length =
      std::min(blank == std::string_view::npos ? path.size() : blank + 1, kMaxPathShown);
  std::copy_n(path.begin(), length, line.begin() + kCommentStart.size());
  return line;
}

// The title up to the first run of three blanks; the whole 60 characters when there is none or
// when the title starts with one.
std::string_view TitleToWrite(const PowderPattern& pattern) {
  const std::string_view title = pattern.title.view();
  const std::size_t run = FirstBlankRun(title, 3);
  const std::size_t length = run < 2 ? title.size() : run - 1;
  return title.substr(0, length);
}

bool WriteAll(Session& session) {
  PowderPattern& pattern = session.pattern;
  RecordSink& out = session.outputChannel;
  const auto comment = CommentLine(pattern);
  if (Layouts().commentLine.write(out, {std::string_view(comment.data(), comment.size())}) !=
      IoOutcome::done) {
    return false;
  }
  if (Layouts().sampleLines.write(out, {TitleToWrite(pattern), pattern.wavelength1}) !=
      IoOutcome::done) {
    return false;
  }
  if (pattern.wavelength2 != 0.0F &&
      Layouts().alpha2Lines.write(out, {pattern.wavelength2, pattern.intensityRatio}) !=
          IoOutcome::done) {
    return false;
  }
  if (Layouts().scanLines.write(out, {pattern.countTime, pattern.twoThetaStep,
                                     pattern.twoThetaStart, pattern.pointCount}) !=
      IoOutcome::done) {
    return false;
  }
  // Full lines of eight, then the rest; that last line is written even when nothing remains.
  const std::size_t points = PointsHeld(pattern);
  const std::span<const float> counts(pattern.intensities.data(), points);
  if (points > 0 && Layouts().countsLine.write(out, {counts}) != IoOutcome::done) return false;
  if (points % kValuesPerLine == 0 && Layouts().countsLine.write(out, {}) != IoOutcome::done) {
    return false;
  }
  return true;
}

// ---- reading ----------------------------------------------------------------------------------

class UxdReader {
 public:
  UxdReader(Session& session, ConversionStatus& status)
      : pattern_(session.pattern), in_(session.inputChannel), status_(status) {}

  void read() {
    if (!readHeader()) return;
    if (sawStepCount_ && pattern_.pointCount > 1) {
      if (!readCounted()) return;
    } else if (!readCounting()) {
      return;
    }
    pattern_.twoThetaEnd = static_cast<float>(
        static_cast<double>(pattern_.twoThetaStart) +
        (static_cast<double>(pattern_.pointCount) - 1.0) * static_cast<double>(pattern_.twoThetaStep));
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

  bool readHeader() {
    while (true) {
      std::string_view record;
      const IoOutcome outcome = in_.nextRecord(record);
      if (outcome != IoOutcome::done) return failOn(outcome);
      // Only the first 60 columns of a header line count; the buffer's columns 61-80 are blank.
      std::string line(record.substr(0, kHeaderColumnsRead));
      line.resize(kLineColumns, ' ');
      const auto rule = std::find_if(kKeys.begin(), kKeys.end(), [&](const KeyRule& k) {
        return line.find(k.text) != std::string::npos;
      });
      if (rule != kKeys.end()) {
        if (rule->key == HeaderKey::counts) {
          ++linesRead_;
          return true;
        }
        if (!readHeaderValue(*rule, line)) return false;
      }
      ++linesRead_;
    }
  }

  bool readHeaderValue(const KeyRule& rule, std::string_view line) {
    if (rule.key == HeaderKey::sample) {
      readTitle(line);
      return true;
    }
    // The value field follows the line's first '='; a line without one is read from column 1.
    const std::size_t equals = line.find('=');
    const std::size_t from = equals == std::string_view::npos ? 0 : equals + 1;
    const std::string_view field = line.substr(std::min(from, line.size()), rule.fieldWidth);
    const RecordFormat& layout = Layouts().*rule.layout;
    const bool isCount = rule.key == HeaderKey::stepCount;
    const IoOutcome outcome = isCount ? layout.readText(field, {pattern_.pointCount})
                                      : layout.readText(field, {pattern_.*rule.field});
    if (outcome != IoOutcome::done) return fail(ConversionStatus::conversionError);
    sawStepCount_ = sawStepCount_ || isCount;
    if (rule.key == HeaderKey::stepCount &&
        pattern_.pointCount > std::min(pattern_.maxPoints, PowderPattern::kCapacity)) {
      return fail(ConversionStatus::tooManyPoints);
    }
    return true;
  }

  // The title runs from column 10, whatever the key's position, to just before the first run of
  // three blanks; a closing apostrophe is dropped.
  void readTitle(std::string_view line) {
    constexpr std::size_t kTitleColumn = 10;
    const std::size_t end = FirstBlankRun(line, 3);  // always found: columns 61-80 are blank
    std::string_view title;
    if (end > kTitleColumn) title = line.substr(kTitleColumn - 1, end - kTitleColumn);
    if (!title.empty() && title.back() == '\'') title.remove_suffix(1);
    pattern_.title.assign(title);
  }

  bool readCounted() {
    const auto points = static_cast<std::size_t>(pattern_.pointCount);
    const std::size_t lines = (points + kValuesPerLine - 1) / kValuesPerLine;
    const auto capacity =
        static_cast<std::size_t>(std::clamp(pattern_.maxPoints, 0, PowderPattern::kCapacity));
    const RecordFormat& layout = Layouts().countsLine;
    for (std::size_t i = 0; i < lines; ++i) {
      std::array<float, kValuesPerLine> values{};
      const IoOutcome outcome = layout.read(in_, {std::span<float>(values)});
      if (outcome != IoOutcome::done) return failOn(outcome);
      // All eight values of the last line are stored, those past the point count too, but none
      // past maxPoints: a count just below it would otherwise run over it.
      const std::size_t first = i * kValuesPerLine;
      std::copy_n(values.begin(), std::min(kValuesPerLine, capacity - first),
                  pattern_.intensities.begin() + static_cast<std::ptrdiff_t>(first));
      ++linesRead_;
    }
    return true;
  }

  // Without a usable point count every line after "_COUNTS" is read as eight whole numbers, and
  // the last line's first run of eight blanks tells how many of its values were real.
  bool readCounting() {
    pattern_.pointCount = 0;
    const RecordFormat& layout = Layouts().countingLine;
    const auto capacity = static_cast<std::int64_t>(std::clamp(pattern_.maxPoints, 0, PowderPattern::kCapacity));
    std::int64_t counted = 0;
    std::string lastLine;
    bool anyLine = false;
    while (true) {
      std::string_view record;
      const IoOutcome outcome = in_.nextRecord(record);
      if (outcome == IoOutcome::endOfFile) break;
      if (outcome != IoOutcome::done) return failOn(outcome);
      lastLine.assign(record.substr(0, kLineColumns));
      lastLine.resize(kLineColumns, ' ');
      std::array<float, kValuesPerLine> values{};
      if (layout.readText(lastLine, {std::span<float>(values)}) != IoOutcome::done) {
        return fail(ConversionStatus::conversionError);
      }
      // Nothing is stored past the capacity; once even the last line's correction cannot bring
      // the count back within it, the scan is too long.
      const std::int64_t room = std::clamp<std::int64_t>(capacity - counted, 0, kValuesPerLine);
      std::copy_n(values.begin(), room, pattern_.intensities.begin() + counted);
      counted += kValuesPerLine;
      anyLine = true;
      ++linesRead_;
      if (counted - static_cast<std::int64_t>(kValuesPerLine) > capacity) {
        return fail(ConversionStatus::tooManyPoints);
      }
    }
    if (anyLine) {
      counted += static_cast<std::int64_t>(FirstBlankRun(lastLine, kValuesPerLine) / kValuesPerLine) -
                 static_cast<std::int64_t>(kValuesPerLine);
    }
    if (counted > capacity) return fail(ConversionStatus::tooManyPoints);
    pattern_.pointCount = static_cast<std::int32_t>(counted);
    return true;
  }

  PowderPattern& pattern_;
  Channel& in_;
  ConversionStatus& status_;
  std::int32_t linesRead_ = 0;
  bool sawStepCount_ = false;
};

}  // namespace

ConversionStatus ReadSiemensUxd(Session& session) {
  ConversionStatus status = ConversionStatus::success;
  UxdReader(session, status).read();
  return status;
}

ConversionStatus WriteSiemensUxd(Session& session) {
  return WriteAll(session) ? ConversionStatus::success : ConversionStatus::conversionError;
}

}  // namespace kavit
