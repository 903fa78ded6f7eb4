#include "formats/siemens_uxd.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_format.h"
#include "core/session.h"
#include "core/text.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"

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
constexpr std::size_t kValueColumns = 8;
constexpr std::array<std::size_t, kValuesPerLine> kCountFields{8, 8, 8, 8, 8, 8, 8, 8};
constexpr std::string_view kCountsKey = "_COUNTS";

// Blocks of 2-theta and intensity pairs, one pair to a line, that instruments write in place of
// "_COUNTS": the counts of each step, or counting rates in counts per second.
struct PairBlock {
  std::string_view key;
  bool perSecond;
};
constexpr std::array<PairBlock, 2> kPairBlocks{{{"_2THETACOUNTS", false}, {"_2THETACPS", true}}};

// What a reading refuses or had to assume.
constexpr std::string_view kNoCounts = "no _COUNTS block";
constexpr std::string_view kNoStep = "no step size";
constexpr std::string_view kNoPoints = "no points in the block of counts";
constexpr std::string_view kSeveralRanges = "several ranges: the first is read";
constexpr std::string_view kRatesKept = "no step time: counts per second kept";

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
    {kCountsKey, HeaderKey::counts, 0, nullptr, nullptr},
}};

// Column (1-based) of the first of `run` consecutive blanks in the text; 0 when there is none.
std::size_t FirstBlankRun(std::string_view text, std::size_t run) {
  const std::size_t at = text.find(std::string(run, ' '));
  return at == std::string_view::npos ? 0 : at + 1;
}

// The pair block that a line opens: the line holds its key alone.
const PairBlock* PairBlockOf(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return nullptr;
  line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
  const auto block = std::find_if(kPairBlocks.begin(), kPairBlocks.end(),
                                  [&](const PairBlock& b) { return b.key == line; });
  return block == kPairBlocks.end() ? nullptr : &*block;
}

// A key line or a comment line: the header of a range, never a line of counts.
bool StartsHeaderLine(std::string_view line) {
  // Asked of every line of counts: a plain loop, where a search for either of two characters
  // would look for each of them at every column.
  for (const char c : line) {
    if (c != ' ' && c != '\t') return c == '_' || c == ';';
  }
  return false;
}

// A line that opens a block of counts, as the header reading finds one.
bool StartsBlock(std::string_view line) {
  const std::string_view columns = line.substr(0, kHeaderColumnsRead);
  return columns.find(kCountsKey) != std::string_view::npos || PairBlockOf(columns) != nullptr;
}

// ---- writing ----------------------------------------------------------------------------------

std::array<char, kLineColumns> CommentLine(const Selection& selection) {
  std::array<char, kLineColumns> line{};
  line.fill(' ');
  std::copy(kCommentStart.begin(), kCommentStart.end(), line.begin());
  // The path up to and including its first blank: a path holding a blank is cut there.
  const std::string_view path = selection.inputPath.view();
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
  const auto comment = CommentLine(session.selection);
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
    // A stated count of 0 or 1 asks for the counts to be counted; one below that is no scan.
    if (sawStepCount_ && pattern_.pointCount < 0 &&
        !input_.requirePoints(pattern_.pointCount, ScanInput::CountFrom::statement)) {
      return input_.status();
    }
    if (pairBlock_ != nullptr) {
      readPairs(*pairBlock_);
      return input_.status();
    }
    // The counts alone place no point: without a step of its own the file holds no scan.
    if (!sawStep_ || pattern_.twoThetaStep == 0.0F) {
      input_.refuse(kNoStep);
      return input_.status();
    }
    if (!readCounts()) return input_.status();
    // Counts read to the end of the file may be none at all: no scan.
    if (pattern_.pointCount < 1) {
      input_.refuse(kNoPoints);
      return input_.status();
    }
    pattern_.twoThetaEnd = static_cast<float>(static_cast<double>(pattern_.twoThetaStart) +
                                              (static_cast<double>(pattern_.pointCount) - 1.0) *
                                                  static_cast<double>(pattern_.twoThetaStep));
    return input_.status();
  }

 private:
  bool counted() const { return sawStepCount_ && pattern_.pointCount > 1; }

  bool readHeader() {
    while (true) {
      std::string_view record;
      const IoOutcome outcome = input_.nextRecord(record);
      // An empty file ends too soon; a file of lines without a block of counts is no UXD file.
      if (outcome == IoOutcome::endOfFile && input_.recordsTaken() > 1) {
        return input_.refuse(kNoCounts);
      }
      if (!input_.failOn(outcome)) return false;
      // Only the first 60 columns of a header line count; the buffer's columns 61-80 are blank.
      std::string line(record.substr(0, kHeaderColumnsRead));
      line.resize(kLineColumns, ' ');
      const auto rule = std::find_if(kKeys.begin(), kKeys.end(), [&](const KeyRule& k) {
        return line.find(k.text) != std::string::npos;
      });
      if (rule == kKeys.end()) {
        pairBlock_ = PairBlockOf(line);
        if (pairBlock_ != nullptr) return true;
        continue;
      }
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
    const std::size_t from =
        std::min(equals == std::string_view::npos ? 0 : equals + 1, line.size());
    const std::string_view field = line.substr(from, rule.fieldWidth);
    if (rule.key == HeaderKey::stepCount) return readStepCount(field, line.substr(from));
    if ((Layouts().*rule.layout).readText(field, {pattern_.*rule.field}) != IoOutcome::done) {
      return input_.fail(ConversionStatus::conversionError);
    }
    if (rule.field == &PowderPattern::twoThetaStep) sawStep_ = true;
    if (rule.field == &PowderPattern::countTime) {
      // The field's five columns may cut digits off a short step time (0.00250 reads 0.002);
      // the counts per second of a file are turned into counts with the time as written.
      stepTime_ = NumberIn(line.substr(from)).value_or(static_cast<double>(pattern_.countTime));
    }
    return true;
  }

  // The count stands in five columns. Written wider (100000, or right-aligned further out), the
  // five columns would cut it: a whole number running past them is read whole.
  bool readStepCount(std::string_view field, std::string_view value) {
    const bool runsPast =
        value.size() > field.size() &&
        value.substr(field.size()).find_first_not_of(' ') != std::string_view::npos;
    if (runsPast && IsWholeNumberText(value)) {
      // Digits beyond any 64-bit number: far too many points, or a negative count of no scan.
      const std::optional<std::int64_t> count = WholeNumberIn(value);
      const bool negative = count ? *count < 0 : value.find('-') != std::string_view::npos;
      if (negative && (!count || *count < std::numeric_limits<std::int32_t>::min())) {
        return input_.fail(ConversionStatus::conversionError);
      }
      if (!count || *count > input_.room()) return input_.fail(ConversionStatus::tooManyPoints);
      pattern_.pointCount = static_cast<std::int32_t>(*count);
    } else if (Layouts().stepCountValue.readText(field, {pattern_.pointCount}) != IoOutcome::done) {
      return input_.fail(ConversionStatus::conversionError);
    }
    sawStepCount_ = true;
    if (pattern_.pointCount > input_.room()) return input_.fail(ConversionStatus::tooManyPoints);
    return true;
  }

  // A sign and digits alone, blanks around them allowed.
  static bool IsWholeNumberText(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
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

  // ---- "_COUNTS": intensities only -------------------------------------------------------------

  // The first line after "_COUNTS" shows how the counts stand: in the columns of eight, or
  // separated by blanks or tabs in columns of another width (ten, as other programs write them),
  // which the columns of eight would cut apart and join.
  bool readCounts() {
    std::string_view first;
    const IoOutcome outcome = input_.nextRecord(first);
    if (outcome == IoOutcome::endOfFile) {
      if (counted()) return input_.failOn(outcome);
      pattern_.pointCount = 0;  // no line after "_COUNTS"
      return true;
    }
    if (!input_.failOn(outcome)) return false;
    if (FieldsMisreadNumbers(first, kValueColumns, kValuesPerLine)) return readSeparated(first);
    return counted() ? readCounted(first) : readCounting(first);
  }

  // All eight values of the last line are stored, those past the point count too, but none
  // past maxPoints: a count just below it would otherwise run over it. A line that ends before
  // the values the count still needs (a file cut short) holds no value for them.
  bool readCounted(std::string_view first) {
    const auto points = static_cast<std::size_t>(pattern_.pointCount);
    const std::size_t lines = (points + kValuesPerLine - 1) / kValuesPerLine;
    std::string_view line = first;
    for (std::size_t i = 0; i < lines; ++i) {
      if (i > 0 && !input_.readLine(line)) return false;
      const std::size_t needed = std::min(kValuesPerLine, points - i * kValuesPerLine);
      std::array<float, kValuesPerLine> values{};
      if (Layouts().countsLine.readText(line, {std::span<float>(values)}) != IoOutcome::done) {
        return input_.fail(ConversionStatus::conversionError);
      }
      if (FieldsFilled(line, kCountFields) < needed) return input_.failShortLine();
      storeLine(static_cast<std::int64_t>(i * kValuesPerLine), values);
    }
    noteFurtherRanges();
    return true;
  }

  // Without a usable point count every line after "_COUNTS" is read as eight whole numbers, and
  // the last line's first run of eight blanks tells how many of its values were real. The
  // counts end with the file, or at the header of the file's next range.
  bool readCounting(std::string_view first) {
    pattern_.pointCount = 0;
    const std::int64_t room = input_.room();
    std::int64_t counted = 0;
    std::string lastLine;
    bool anyLine = false;
    std::string_view record = first;
    while (true) {
      if (StartsHeaderLine(record)) {
        if (!endRangeAt(record)) return false;
        break;
      }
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
      const IoOutcome outcome = input_.nextRecord(record);
      if (outcome == IoOutcome::endOfFile) break;  // the counts run to the end of the file
      if (!input_.failOn(outcome)) return false;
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

  // Counts separated by blanks or tabs, any number of them to a line, up to the point count when
  // the file gives one, else to the end of the file or the header of its next range. Blank lines
  // hold none.
  bool readSeparated(std::string_view first) {
    const bool isCounted = counted();
    const std::int64_t wanted = isCounted ? pattern_.pointCount : std::int64_t{input_.room()} + 1;
    std::int64_t stored = 0;
    std::vector<double> numbers;
    std::string_view line = first;
    while (true) {
      if (StartsHeaderLine(line)) {
        if (isCounted) return input_.fail(ConversionStatus::conversionError);
        if (!endRangeAt(line)) return false;
        break;
      }
      if (!NumbersInLine(line, numbers)) return input_.fail(ConversionStatus::conversionError);
      for (const double number : numbers) {
        if (stored == wanted) break;  // numbers past the point count are not read
        const std::optional<float> count = AsFloat(number);
        if (!count) return input_.fail(ConversionStatus::conversionError);
        if (stored == input_.room()) return input_.fail(ConversionStatus::tooManyPoints);
        input_.storeIntensity(stored++, *count);
      }
      if (isCounted && stored == wanted) {
        noteFurtherRanges();
        break;
      }
      const IoOutcome outcome = input_.nextRecord(line);
      if (outcome == IoOutcome::endOfFile) {
        if (isCounted) return input_.failOn(outcome);
        break;
      }
      if (!input_.failOn(outcome)) return false;
    }
    pattern_.pointCount = static_cast<std::int32_t>(stored);
    return true;
  }

  // The eight values of a line from intensities[first] on, as far as there is room.
  void storeLine(std::int64_t first, const std::array<float, kValuesPerLine>& values) {
    for (std::size_t k = 0; k < kValuesPerLine; ++k) {
      input_.storeIntensity(first + static_cast<std::int64_t>(k), values[k]);
    }
  }

  // ---- "_2THETACOUNTS" and "_2THETACPS": a 2-theta and its intensity on each line -------------

  // The points place themselves: the first and last 2-theta give the start, the end and the
  // step; the header's step only stands in for a scan of one point.
  bool readPairs(const PairBlock& block) {
    const bool isCounted = counted();
    const std::int64_t wanted = isCounted ? pattern_.pointCount : std::int64_t{input_.room()} + 1;
    std::int64_t stored = 0;
    float first = 0;
    float last = 0;
    std::vector<double> numbers;
    while (stored < wanted) {
      std::string_view line;
      const IoOutcome outcome = input_.nextRecord(line);
      if (outcome == IoOutcome::endOfFile) {
        if (isCounted) return input_.failOn(outcome);
        break;
      }
      if (!input_.failOn(outcome)) return false;
      if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
      if (StartsHeaderLine(line)) {
        if (isCounted) return input_.fail(ConversionStatus::conversionError);
        if (!endRangeAt(line)) return false;
        break;
      }
      if (!NumbersInLine(line, numbers) || numbers.size() != 2) {
        return input_.fail(ConversionStatus::conversionError);
      }
      const std::optional<float> twoTheta = AsFloat(numbers[0]);
      const std::optional<float> intensity = AsFloat(countsOf(block, numbers[1]));
      if (!twoTheta || !intensity) return input_.fail(ConversionStatus::conversionError);
      if (stored == input_.room()) return input_.fail(ConversionStatus::tooManyPoints);
      input_.storeIntensity(stored++, *intensity);
      if (stored == 1) first = *twoTheta;
      last = *twoTheta;
    }
    if (stored == wanted) noteFurtherRanges();
    if (stored == 0) return input_.refuse(kNoPoints);
    if (stored == 1 && (!sawStep_ || pattern_.twoThetaStep == 0.0F)) return input_.refuse(kNoStep);
    if (stored > 1) pattern_.twoThetaStep = StepOfPoints(first, last, stored);
    if (block.perSecond && stepTime_ <= 0.0) input_.note(kRatesKept);
    pattern_.pointCount = static_cast<std::int32_t>(stored);
    pattern_.twoThetaStart = first;
    pattern_.twoThetaEnd = last;
    return true;
  }

  // The pattern holds counts per step, as every other format and the counting statistics of the
  // writers take them: a rate in counts per second is turned back into the counts of its step.
  // Without a step time the rate is kept as it stands, and a note says so.
  double countsOf(const PairBlock& block, double value) const {
    return block.perSecond && stepTime_ > 0.0 ? value * stepTime_ : value;
  }

  // ---- several ranges --------------------------------------------------------------------------

  // The first range is the one read. After counts that a step count ends, the lines that follow
  // are only looked through for another block of counts.
  void noteFurtherRanges() {
    std::string_view line;
    while (input_.nextRecord(line) == IoOutcome::done) {
      if (StartsBlock(line)) {
        input_.note(kSeveralRanges);
        return;
      }
    }
  }

  // Counts without a step count end at a header line. What follows may be the header and counts
  // of further ranges, or header and comment lines alone; a line of anything else before another
  // block would be counts cut off from their range by a comment, and the reading fails there
  // rather than drop them.
  bool endRangeAt(std::string_view headerLine) {
    std::string_view line = headerLine;
    while (true) {
      if (StartsBlock(line)) {
        input_.note(kSeveralRanges);
        return true;
      }
      if (!StartsHeaderLine(line) && line.find_first_not_of(" \t") != std::string_view::npos) {
        return input_.fail(ConversionStatus::conversionError);
      }
      const IoOutcome outcome = input_.nextRecord(line);
      if (outcome == IoOutcome::endOfFile) return true;
      if (!input_.failOn(outcome)) return false;
    }
  }

  ScanInput input_;
  PowderPattern& pattern_;
  bool sawStepCount_ = false;
  bool sawStep_ = false;
  double stepTime_ = 0.0;
  const PairBlock* pairBlock_ = nullptr;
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
