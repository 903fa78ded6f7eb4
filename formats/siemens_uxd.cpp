#include "formats/siemens_uxd.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/record_format.h"
#include "core/session.h"
#include "formats/detection.h"
#include "formats/scan_input.h"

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

// Reading: each header value after its key, then the counts.
constexpr std::string_view kStepSizeValue = "(F8.5)";
constexpr std::string_view kStartValue = "(F8.3)";
constexpr std::string_view kStepCountValue = "(I5)";
constexpr std::string_view kStepTimeValue = "(F5.1)";
constexpr std::string_view kWavelengthValue = "(F8.5)";
constexpr std::string_view kWavelengthRatioValue = "(F8.5)";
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
  RecordFormat stepSizeValue{kStepSizeValue};
  RecordFormat startValue{kStartValue};
  RecordFormat stepCountValue{kStepCountValue};
  RecordFormat stepTimeValue{kStepTimeValue};
  RecordFormat wavelengthValue{kWavelengthValue};
  RecordFormat wavelengthRatioValue{kWavelengthRatioValue};
  RecordFormat countingLine{kCountingLine};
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
    {"_STEPSIZE", HeaderKey::value, 9, &UxdLayouts::stepSizeValue, &PowderPattern::twoThetaStep},
    {"_START", HeaderKey::value, 9, &UxdLayouts::startValue, &PowderPattern::twoThetaStart},
    {"_STEPCOUNT", HeaderKey::stepCount, 5, &UxdLayouts::stepCountValue, nullptr},
    {"_STEPTIME", HeaderKey::value, 5, &UxdLayouts::stepTimeValue, &PowderPattern::countTime},
    {"_WL1", HeaderKey::value, 8, &UxdLayouts::wavelengthValue, &PowderPattern::wavelength1},
    {"_WL2", HeaderKey::value, 8, &UxdLayouts::wavelengthValue, &PowderPattern::wavelength2},
    {"_WLRATIO", HeaderKey::value, 8, &UxdLayouts::wavelengthRatioValue,
     &PowderPattern::intensityRatio},
    {"_COUNTS", HeaderKey::counts, 0, nullptr, nullptr},
}};

// Column (1-based) of the first of `run` consecutive blanks in the text; 0 when there is none.
std::size_t FirstBlankRun(std::string_view text, std::size_t run) {
  const std::size_t at = text.find(std::string(run, ' '));
  return at == std::string_view::npos ? 0 : at + 1;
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
  explicit UxdReader(Session& session) : input_(session), pattern_(input_.pattern()) {}

  ConversionStatus read() {
    if (!readHeader()) return input_.status();
    const bool counted = sawStepCount_ && pattern_.pointCount > 1;
    if (!(counted ? readCounted() : readCounting())) return input_.status();
    pattern_.twoThetaEnd = static_cast<float>(static_cast<double>(pattern_.twoThetaStart) +
                                              (static_cast<double>(pattern_.pointCount) - 1.0) *
                                                  static_cast<double>(pattern_.twoThetaStep));
    return input_.status();
  }

 private:
  bool readHeader() {
    while (true) {
      std::string_view record;
      if (!input_.readLine(record)) return false;
      // Only the first 60 columns of a header line count; the buffer's columns 61-80 are blank.
      std::string line(record.substr(0, kHeaderColumnsRead));
      line.resize(kLineColumns, ' ');
      const auto rule = std::find_if(kKeys.begin(), kKeys.end(), [&](const KeyRule& k) {
        return line.find(k.text) != std::string::npos;
      });
      if (rule == kKeys.end()) continue;
      if (rule->key == HeaderKey::counts) return true;
      if (!readHeaderValue(*rule, line)) return false;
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
    if (outcome != IoOutcome::done) return input_.fail(ConversionStatus::conversionError);
    sawStepCount_ = sawStepCount_ || isCount;
    if (isCount && pattern_.pointCount > input_.room()) {
      return input_.fail(ConversionStatus::tooManyPoints);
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

  // All eight values of the last line are stored, those past the point count too, but none
  // past maxPoints: a count just below it would otherwise run over it.
  bool readCounted() {
    const auto points = static_cast<std::size_t>(pattern_.pointCount);
    const std::size_t lines = (points + kValuesPerLine - 1) / kValuesPerLine;
    for (std::size_t i = 0; i < lines; ++i) {
      std::array<float, kValuesPerLine> values{};
      if (!input_.read(Layouts().countsLine, {std::span<float>(values)})) return false;
      storeLine(static_cast<std::int64_t>(i * kValuesPerLine), values);
    }
    return true;
  }

  // Without a usable point count every line after "_COUNTS" is read as eight whole numbers, and
  // the last line's first run of eight blanks tells how many of its values were real.
  bool readCounting() {
    pattern_.pointCount = 0;
    const std::int64_t room = input_.room();
    std::int64_t counted = 0;
    std::string lastLine;
    bool anyLine = false;
    while (true) {
      std::string_view record;
      const IoOutcome outcome = input_.nextRecord(record);
      if (outcome == IoOutcome::endOfFile) break;  // the counts run to the end of the file
      if (!input_.failOn(outcome)) return false;
      lastLine.assign(record.substr(0, kLineColumns));
      lastLine.resize(kLineColumns, ' ');
      std::array<float, kValuesPerLine> values{};
      if (Layouts().countingLine.readText(lastLine, {std::span<float>(values)}) !=
          IoOutcome::done) {
        return input_.fail(ConversionStatus::conversionError);
      }
      // Nothing is stored past the room; once even the last line's correction cannot bring the
      // count back within it, the scan is too long.
      storeLine(counted, values);
      counted += kValuesPerLine;
      anyLine = true;
      if (counted - static_cast<std::int64_t>(kValuesPerLine) > room) {
        return input_.fail(ConversionStatus::tooManyPoints);
      }
    }
    if (anyLine) {
      counted +=
          static_cast<std::int64_t>(FirstBlankRun(lastLine, kValuesPerLine) / kValuesPerLine) -
          static_cast<std::int64_t>(kValuesPerLine);
    }
    if (counted > room) return input_.fail(ConversionStatus::tooManyPoints);
    pattern_.pointCount = static_cast<std::int32_t>(counted);
    return true;
  }

  // The eight values of a line from intensities[first] on, as far as there is room.
  void storeLine(std::int64_t first, const std::array<float, kValuesPerLine>& values) {
    for (std::size_t k = 0; k < kValuesPerLine; ++k) {
      input_.storeIntensity(first + static_cast<std::int64_t>(k), values[k]);
    }
  }

  ScanInput input_;
  PowderPattern& pattern_;
  bool sawStepCount_ = false;
};

}  // namespace

ConversionStatus ReadSiemensUxd(Session& session) { return UxdReader(session).read(); }

ConversionStatus WriteSiemensUxd(Session& session) {
  return WriteAll(session) ? ConversionStatus::success : ConversionStatus::conversionError;
}

// ---- detection --------------------------------------------------------------------------------

namespace {

// Keys of the header lines, each at the start of its line: "_KEY=value", or the data keys
// standing alone.
constexpr std::array<std::string_view, 12> kUxdKeys{
    "_FILEVERSION", "_SAMPLE", "_WL1",       "_WL2",   "_WLRATIO", "_STEPTIME",
    "_STEPSIZE",    "_START",  "_STEPCOUNT", "_DRIVE", "_COUNTS",  "_2THETACOUNTS"};

}  // namespace

// Header lines of "_KEY=value", comments after ";", then the counts after "_COUNTS".
Likeness DetectSiemensUxd(const FileSample& sample) {
  if (!sample.text) return Likeness::none;
  std::size_t keys = 0;
  bool counts = false;
  for (const std::string_view line : FirstLines(sample, kHeaderLines)) {
    const std::string_view text = TrimmedText(line);
    if (!text.starts_with('_')) continue;
    for (const std::string_view key : kUxdKeys) {
      if (!text.starts_with(key)) continue;
      const std::string_view rest = TrimmedText(text.substr(key.size()));
      if (!rest.empty() && rest.front() != '=') continue;
      ++keys;
      counts = counts || key == "_COUNTS" || key == "_2THETACOUNTS";
      break;
    }
    if (counts) break;
  }
  if (counts || keys >= 2) return Likeness::certain;
  return keys == 1 ? Likeness::possible : Likeness::none;
}

}  // namespace kavit
