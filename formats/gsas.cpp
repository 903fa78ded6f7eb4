#include "formats/gsas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fixed_text.h"
#include "core/record_format.h"
#include "core/session.h"
#include "core/text.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

constexpr std::size_t kRecordColumns = 80;
using Record = FixedText<kRecordColumns>;

// Reading.
constexpr std::string_view kTitleLine = "(A60)";
constexpr std::string_view kBankLine = "(A80)";
constexpr std::string_view kDataLine = "(10F8.0)";
// Counts from several counters: each eight columns hold the number of counters summed and the
// sum of their counts.
constexpr std::string_view kCounterDataLine = "(10(I2, F6.0))";
constexpr std::string_view kCountWindow = "(I6)";
constexpr std::string_view kAngleToken = "(F10.0)";

// Writing: each record is formatted into 80 blank-filled columns and written whole.
constexpr std::string_view kTitleRecord = "('   ', A60)";
constexpr std::string_view kBankRecord =
    "('BANK  1      ', I6, 4X, I6, '  CONST', 3X, 2F10.5, ' 0.0 0.0 ESD', 9X)";
constexpr std::string_view kDataRecord = "(5(F8.0, F8.2))";
constexpr std::string_view kWholeRecord = "(A80)";

constexpr std::string_view kBank = "BANK";
constexpr std::string_view kConst = "CONST";
constexpr std::string_view kEsd = "ESD";
// Data record layouts of GSAS that this reader does not read: x-y-e, and the time-of-flight ones.
constexpr std::array<std::string_view, 4> kOtherLayouts{"ALT", "FXYE", "FXY", "RALF"};
// Time-of-flight binnings: TIME_MAP, TIME and the like, and LOG6.
constexpr std::string_view kTimeBinning = "TIME";
constexpr std::string_view kLogBinning = "LOG6";
constexpr std::size_t kBankLineColumns = 80;
constexpr std::size_t kCountWidth = 6;
constexpr std::size_t kValuesPerRecord = 10;
constexpr std::size_t kPairsPerRecord = 5;
constexpr float kCentidegrees = 100.0F;
constexpr double kCentidegreesPerDegree = 100.0;

constexpr float kNoSigmaBelow = 0.001F;  // a smaller sigma means that none is known
constexpr float kLeastIntensity = 0.001F;
constexpr float kHalfDegree = 0.008726646F;  // pi/360: 2-theta in degrees to theta in radians
constexpr double kSlitFactorScale = 5.0;

// Every layout of the codec, parsed once.
struct GsasLayouts {
  RecordFormat titleLine{kTitleLine};
  RecordFormat bankLine{kBankLine};
  RecordFormat dataLine{kDataLine};
  RecordFormat counterDataLine{kCounterDataLine};
  RecordFormat countWindow{kCountWindow};
  RecordFormat angleToken{kAngleToken};
  RecordFormat titleRecord{kTitleRecord};
  RecordFormat bankRecord{kBankRecord};
  RecordFormat dataRecord{kDataRecord};
  RecordFormat wholeRecord{kWholeRecord};
};

const GsasLayouts& Layouts() {
  static const GsasLayouts layouts;
  return layouts;
}

// A double result kept in single precision. Beyond the range of a float it becomes an infinity,
// which no field can hold, so that such a value ends a write instead of reaching the file.
float ToSingle(double value) {
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    const float infinity = std::numeric_limits<float>::infinity();
    return value > 0 ? infinity : -infinity;
  }
  return static_cast<float>(value);
}

// ---- writing ----------------------------------------------------------------------------------

// One record formatted into 80 blank-filled columns, then written whole. A number too wide for
// its field ends the write: no row of asterisks reaches the file.
IoOutcome WriteRecord(RecordSink& out, const RecordFormat& layout,
                      std::initializer_list<WriteItem> values) {
  Record record;
  MemoryRecordSink text(record.span(), MemoryRecordSink::Overflow::refuse);
  if (const IoOutcome outcome = layout.write(text, values); outcome != IoOutcome::done) {
    return outcome;
  }
  return Layouts().wholeRecord.write(out, {record});
}

// The esd written with a point: its sigma when the input gave one, else counting statistics,
// with 1 for a point that counted (next to) nothing.
float EsdOf(const PowderPattern& pattern, std::size_t k) {
  const float sigma = pattern.sigmas[k];
  if (sigma >= kNoSigmaBelow) return sigma;
  const float intensity = pattern.intensities[k];
  if (intensity <= kLeastIntensity) return 1.0F;
  return std::sqrt(intensity);
}

// Variable-aperture slits open with the angle so that the irradiated length stays fixed; their
// intensity is that of the fixed slits GSAS expects times 5 sin(theta).
float SlitFactor(const PowderPattern& pattern, std::size_t k) {
  const double twoTheta = static_cast<double>(pattern.twoThetaStart) +
                          static_cast<double>(k) * static_cast<double>(pattern.twoThetaStep);
  const float theta = ToSingle(twoTheta * static_cast<double>(kHalfDegree));
  return ToSingle(kSlitFactorScale * std::sin(static_cast<double>(theta)));
}

struct PointToWrite {
  float intensity = 0;
  float esd = 0;
};

// Point k as it is written. A renormalised intensity replaces the measured one in the pattern.
PointToWrite PreparePoint(PowderPattern& pattern, std::size_t k, bool renormalise) {
  float esd = EsdOf(pattern, k);
  if (renormalise) {
    const float factor = SlitFactor(pattern, k);
    // At 2-theta = 0 the factor vanishes; that point is written as measured.
    if (factor != 0.0F) {
      const double f = static_cast<double>(factor);
      pattern.intensities[k] = ToSingle(static_cast<double>(pattern.intensities[k]) / f);
      esd = ToSingle(static_cast<double>(esd) / f);
    }
  }
  return {pattern.intensities[k], esd};
}

bool WriteAll(Session& session) {
  PowderPattern& pattern = session.pattern;
  Channel& out = session.outputChannel;
  const GsasLayouts& layouts = Layouts();

  // A new file for records of 80 columns in place of the one opened when it was chosen. Whether
  // the old file could be deleted does not matter once the new one is created.
  if (!out.startAgain(session.selection.outputPath.trimmed())) return false;

  const bool renormalise = session.questions.askSlitConfiguration();

  if (WriteRecord(out, layouts.titleRecord, {pattern.title}) != IoOutcome::done) return false;

  // Five points to a record and always one record more, so the last never ends with the scan.
  const std::int32_t records = pattern.pointCount / static_cast<std::int32_t>(kPairsPerRecord) + 1;
  if (WriteRecord(out, layouts.bankRecord,
                  {pattern.pointCount, records, pattern.twoThetaStart * kCentidegrees,
                   pattern.twoThetaStep * kCentidegrees}) != IoOutcome::done) {
    return false;
  }

  const std::size_t points = PointsHeld(pattern);
  for (std::size_t r = 0; r < static_cast<std::size_t>(std::max(records, 0)); ++r) {
    // Slots past the last point are zeros, never what an earlier, longer scan left behind.
    std::array<float, kValuesPerRecord> values{};
    for (std::size_t i = 0; i < kPairsPerRecord; ++i) {
      const std::size_t k = r * kPairsPerRecord + i;
      if (k >= points) break;
      const PointToWrite point = PreparePoint(pattern, k, renormalise);
      values[2 * i] = point.intensity;
      values[2 * i + 1] = point.esd;
    }
    if (WriteRecord(out, layouts.dataRecord, {std::span<const float>(values)}) != IoOutcome::done) {
      return false;
    }
  }
  return true;
}

// ---- reading ----------------------------------------------------------------------------------

struct BankLine {
  std::int32_t pointCount = 0;
  std::int32_t recordCount = 0;
  float start = 0;  // centidegrees
  float step = 0;   // centidegrees
  bool esd = false;
};

// Index of the last character before index `end` that is not a blank.
std::optional<std::size_t> LastNonBlankBefore(std::string_view line, std::size_t end) {
  const std::size_t at = line.substr(0, end).find_last_not_of(' ');
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

// The six columns that end at index `last`; nothing when there is no such column or the window
// would begin before the line does.
std::optional<std::string_view> WindowEndingAt(std::string_view line,
                                               std::optional<std::size_t> last) {
  if (!last || *last + 1 < kCountWidth) return std::nullopt;
  return line.substr(*last + 1 - kCountWidth, kCountWidth);
}

// A count of the BANK line as a 32-bit whole number, however many digits it has.
std::optional<std::int32_t> CountIn(std::string_view word) {
  const std::optional<std::int64_t> count = WholeNumberIn(word);
  if (!count || *count < std::numeric_limits<std::int32_t>::min() ||
      *count > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*count);
}

struct Counts {
  std::optional<std::int32_t> points;
  std::optional<std::int32_t> records;
  bool tooMany = false;  // a point count above the room, however wide
};

// The counts before "CONST" (at `constAt`). Each is the whole number in the six columns that end
// at its last character: the record count's window ends at the last character before "CONST",
// the point count's at the last one before that window. Where a window would begin before the
// line or cut through numbers that a writer spaced otherwise ("BANK 1  6001  601 CONST"), the
// counts are the last two words before "CONST", of any width.
Counts CountsBefore(std::string_view line, std::size_t constAt, std::int32_t room) {
  Counts counts;
  const std::optional<std::size_t> recordEnd = LastNonBlankBefore(line, constAt);
  const std::optional<std::string_view> recordWindow = WindowEndingAt(line, recordEnd);
  const std::optional<std::string_view> pointWindow =
      recordWindow ? WindowEndingAt(line, LastNonBlankBefore(line, *recordEnd + 1 - kCountWidth))
                   : std::nullopt;
  // A window that begins inside a number longer than six digits ("BANK 1 1000000 100000
  // CONST") would read its last six digits; where the words before "CONST" are the bank's own
  // two and the two counts, the counts are those words.
  const std::vector<std::string_view> words = WordsIn(line.substr(0, constAt));
  constexpr std::size_t kBankAndCounts = 4;
  const bool windowInsideWord = pointWindow && pointWindow->data() > line.data() &&
                                *(pointWindow->data() - 1) != ' ' && words.size() >= kBankAndCounts;
  if (pointWindow && !windowInsideWord &&
      !FieldsCutThroughNumbers(std::array{*pointWindow, *recordWindow})) {
    std::int32_t records = 0;
    std::int32_t points = 0;
    const RecordFormat& window = Layouts().countWindow;
    if (window.readText(*recordWindow, {records}) != IoOutcome::done) return counts;
    counts.records = records;
    if (window.readText(*pointWindow, {points}) != IoOutcome::done) return counts;
    counts.points = points;
    counts.tooMany = points > room;
    return counts;
  }
  if (words.size() < 2) return counts;
  counts.records = CountIn(words.back());
  if (!counts.records) return counts;
  const std::string_view pointWord = words[words.size() - 2];
  const std::optional<std::int64_t> points = WholeNumberIn(pointWord);
  counts.tooMany = points && *points > room;
  counts.points = CountIn(pointWord);
  return counts;
}

// The next run of characters from index `from` up to a blank, read as a real (only its first
// ten characters count; without a decimal point it is a whole number). `from` moves to the
// blank that ended it. Nothing when the line has no further run or the run is no number.
std::optional<float> NextNumber(std::string_view line, std::size_t& from) {
  const std::size_t begin = line.find_first_not_of(' ', from);
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t end = std::min(line.find(' ', begin), line.size());
  from = end;
  float value = 0;
  if (Layouts().angleToken.readText(line.substr(begin, end - begin), {value}) != IoOutcome::done) {
    return std::nullopt;
  }
  return value;
}

// The upper-cased BANK line: the point and record counts just before "CONST", start and step
// the two numbers after it. Another binning type has no "CONST" and is not this format.
ConversionStatus ParseBankLine(std::string_view line, std::int32_t room, BankLine& bank) {
  const std::size_t constAt = line.find(kConst);
  if (constAt == std::string_view::npos) return ConversionStatus::notAvailable;

  const Counts counts = CountsBefore(line, constAt, room);
  if (!counts.records) return ConversionStatus::conversionError;
  if (counts.tooMany) return ConversionStatus::tooManyPoints;
  if (!counts.points) return ConversionStatus::conversionError;
  const std::int32_t points = *counts.points;
  const std::int32_t records = *counts.records;

  std::size_t from = constAt + kConst.size();
  const std::optional<float> start = NextNumber(line, from);
  const std::optional<float> step = start ? NextNumber(line, from) : std::nullopt;
  if (!start || !step) return ConversionStatus::conversionError;

  bank.pointCount = points;
  bank.recordCount = records;
  bank.start = *start;
  bank.step = *step;
  bank.esd = line.find(kEsd) != std::string_view::npos;
  return ConversionStatus::success;
}

// Why a BANK line is of a layout that is not read: x-y-e records, or a time-of-flight bank.
// Nothing for a line of constant 2-theta steps or of a binning that is not recognised.
std::optional<std::string> LayoutNotRead(std::string_view line) {
  const std::vector<std::string_view> words = WordsIn(line);
  for (const std::string_view word : words) {
    if (std::find(kOtherLayouts.begin(), kOtherLayouts.end(), word) != kOtherLayouts.end()) {
      return std::string(word) + " data records are not read";
    }
  }
  if (line.find(kConst) != std::string_view::npos) return std::nullopt;
  for (const std::string_view word : words) {
    if (word.starts_with(kTimeBinning) || word == kLogBinning) {
      return "time-of-flight banks are not read";
    }
  }
  return std::nullopt;
}

// The BANK line is the first line after the title that begins with "BANK" or holds "CONST";
// other header lines (the instrument parameter file, comments) may stand before it.
bool IsBankLine(std::string_view upperCased) {
  const std::size_t first = upperCased.find_first_not_of(" \t");
  return (first != std::string_view::npos && upperCased.substr(first).starts_with(kBank)) ||
         upperCased.find(kConst) != std::string_view::npos;
}

// Intensities of a bank without esds are ten eight-column fields a record. Some instruments
// write them as (I2, F6.0) pairs, the number of counters summed before each count: when the
// eight-column fields of the first record cut through such pairs and the pairs' own columns
// do not, the file is read in pairs.
bool RecordShowsCounters(std::string_view record) {
  static constexpr std::array<std::size_t, kValuesPerRecord> kFields{8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
  static constexpr std::array<std::size_t, 2 * kValuesPerRecord> kPairs{
      2, 6, 2, 6, 2, 6, 2, 6, 2, 6, 2, 6, 2, 6, 2, 6, 2, 6, 2, 6};
  return FieldsCutThroughNumbers(FixedFields(record, kFields)) &&
         !FieldsCutThroughNumbers(FixedFields(record, kPairs));
}

class GsasReader {
 public:
  explicit GsasReader(ScanInput& input) : input_(input), pattern_(input.pattern()) {}

  bool read() {
    if (!input_.read(Layouts().titleLine, {pattern_.title})) return false;
    Record bankText;
    if (!findBankLine(bankText)) return false;

    if (const std::optional<std::string> reason = LayoutNotRead(bankText.view())) {
      return input_.refuse(*reason);
    }
    BankLine bank;
    if (const ConversionStatus parsed = ParseBankLine(bankText.view(), input_.room(), bank);
        parsed != ConversionStatus::success) {
      // A BANK line read whole but not understood is reported after itself, as decided for
      // this format: the line at fault is the one just read.
      return input_.failAt(parsed, input_.recordsRead());
    }
    setScan(bank);
    if (!input_.requirePoints(bank.pointCount, ScanInput::CountFrom::statement)) return false;
    input_.session().questions.askWavelengths(pattern_);
    return readData(bank);
  }

 private:
  // The BANK line, its first 80 columns upper-cased. A file that ends right after its title
  // ends unexpectedly; one whose further lines hold no BANK line is of another format.
  bool findBankLine(Record& bankText) {
    std::string_view line;
    if (!input_.readLine(line)) return false;
    while (true) {
      bankText.assign(line.substr(0, kBankLineColumns));
      for (char& c : bankText.span()) c = AsciiUpper(c);
      if (IsBankLine(bankText.view())) return true;
      if (!input_.readLineOrEnd(line)) {
        return input_.failed() ? false : input_.refuse("no BANK line after the title");
      }
    }
  }

  // GSAS holds angles in centidegrees; the scan's end follows from its start, step and count.
  void setScan(const BankLine& bank) {
    const double start = static_cast<double>(bank.start) / kCentidegreesPerDegree;
    const double step = static_cast<double>(bank.step) / kCentidegreesPerDegree;
    pattern_.pointCount = bank.pointCount;
    pattern_.twoThetaStart = ToSingle(start);
    pattern_.twoThetaStep = ToSingle(step);
    pattern_.twoThetaEnd = ToSingle(start + (static_cast<double>(bank.pointCount) - 1.0) * step);
    pattern_.countTime = 0;
  }

  // One data record into ten values: intensities, intensity and esd pairs, or, with counters,
  // counter numbers and counts in turn. `needed` of those values must stand in the record: one
  // that ends before them (a file cut short) holds no value for the rest.
  bool readRecord(std::int32_t r, bool esd, std::size_t needed,
                  std::array<float, kValuesPerRecord>& values) {
    static constexpr std::array<std::size_t, kValuesPerRecord> kFields{8, 8, 8, 8, 8,
                                                                       8, 8, 8, 8, 8};
    static constexpr std::array<std::size_t, 2 * kValuesPerRecord> kPairs{
        2, 6, 2, 6, 2, 6, 2, 6, 2, 6, 2, 6, 2, 6, 2, 6, 2, 6, 2, 6};
    std::string_view record;
    if (!input_.readLine(record)) return false;
    if (r == 0 && !esd) counters_ = RecordShowsCounters(record);
    IoOutcome outcome = IoOutcome::done;
    if (counters_) {
      std::array<float, 2 * kValuesPerRecord> pairs{};
      outcome = Layouts().counterDataLine.readText(record, {std::span<float>(pairs)});
      for (std::size_t i = 0; i < kValuesPerRecord; ++i) values[i] = pairs[2 * i + 1];
    } else {
      outcome = Layouts().dataLine.readText(record, {std::span<float>(values)});
    }
    if (!input_.failOn(outcome)) return false;
    const std::size_t filled =
        counters_ ? FieldsFilled(record, kPairs) / 2 : FieldsFilled(record, kFields);
    return filled >= needed || input_.failShortLine();
  }

  // The point count decides: its values are read across as many records as they fill, whatever
  // the record count says (writers state one record too few as often as one too many). Values
  // are stored up to the room below maxPoints, never beyond.
  bool readData(const BankLine& bank) {
    const std::size_t perRecord = bank.esd ? kPairsPerRecord : kValuesPerRecord;
    const auto room = static_cast<std::size_t>(input_.room());
    const auto points = static_cast<std::size_t>(bank.pointCount);
    for (std::size_t first = 0, r = 0; first < points; first += perRecord, ++r) {
      std::array<float, kValuesPerRecord> values{};
      const std::size_t taken = std::min(perRecord, points - first);
      if (!readRecord(static_cast<std::int32_t>(r), bank.esd, bank.esd ? 2 * taken : taken,
                      values)) {
        return false;
      }
      for (std::size_t i = 0; i < taken && first + i < room; ++i) {
        if (bank.esd) {
          pattern_.intensities[first + i] = values[2 * i];
          pattern_.sigmas[first + i] = values[2 * i + 1];
        } else {
          pattern_.intensities[first + i] = values[i];
        }
      }
    }
    if (!bank.esd) {
      std::fill(pattern_.sigmas.begin(),
                pattern_.sigmas.begin() + static_cast<std::ptrdiff_t>(std::min(points, room)),
                0.0F);
    }
    return true;
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  bool counters_ = false;  // decided by the first data record of a bank without esds
};

}  // namespace

ConversionStatus ReadGsas(Session& session) {
  ScanInput input(session);
  GsasReader(input).read();
  // GSAS keeps errorLine at the number of lines read whole, whatever the outcome: 0 before the
  // title line, one more after each line.
  session.pattern.errorLine = input.recordsRead();
  return input.status();
}

ConversionStatus WriteGsas(Session& session) {
  return WriteAll(session) ? ConversionStatus::success : ConversionStatus::conversionError;
}

// ---- detection --------------------------------------------------------------------------------

// A title, then a BANK line of constant steps: "CONST" (or "CONS", which this reader does not
// read) without the words of the other layouts, which are look-alikes of their own.
Likeness DetectGsas(const FileSample& sample) {
  const std::optional<std::string> bank = GsasBankLine(sample);
  if (!bank) return Likeness::none;
  const std::vector<std::string_view> words = WordsIn(*bank);
  const auto holds = [&words](std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
  };
  for (const std::string_view other : {"ALT", "FXYE", "FXY", "RALF", "TIME_MAP", "LOG6"}) {
    if (holds(other)) return Likeness::none;
  }
  if (bank->find(kConst) != std::string::npos) return Likeness::certain;
  return holds("CONS") ? Likeness::possible : Likeness::none;
}

}  // namespace kavit
