#include "formats/gsas_fxye.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "core/text.h"
#include "formats/support/listed_positions.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"
#include "formats/support/shortest_text.h"

namespace kavit {

namespace {

// GSAS keeps 2-theta in centidegrees.
constexpr double kCentidegreesPerDegree = 100.0;
constexpr int kCentidegreeDigits = 2;

constexpr std::string_view kBank = "BANK";
// Record types of a bank: x-y-e and x-y are read; the others belong to other readers.
constexpr std::string_view kWithEsds = "FXYE";
constexpr std::string_view kWithoutEsds = "FXY";
constexpr std::array<std::string_view, 3> kOtherRecords{"STD", "ESD", "ALT"};
// Constant 2-theta steps; every other binning (TIME_MAP, LOG6, RALF...) is time of flight.
constexpr std::array<std::string_view, 2> kConstantSteps{"CONS", "CONST"};

// Writing: the title, the wavelength as a comment (the wording of the beamline files that
// state one), the BANK line, then one point a line.
constexpr std::string_view kWavelengthComment = "# Calibrated wavelength = ";
constexpr std::string_view kBankLineStart = "BANK 1 ";
constexpr std::string_view kBankLineEnd = " 0 0 FXYE";
constexpr std::size_t kPositionColumns = 12;
constexpr std::size_t kValueColumns = 16;

bool IsBlankLine(std::string_view line) { return TrimmedText(line).empty(); }
bool IsCommentLine(std::string_view line) { return TrimmedText(line).starts_with('#'); }

bool IsOneOf(std::string_view word, std::span<const std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The words of a data line, split at blanks, tabs and commas as free-format reading splits
// them: at most four are kept, the count says whether there were more.
std::size_t DataWords(std::string_view line, std::array<std::string_view, 4>& words) {
  const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  std::size_t count = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && separator(line[at])) ++at;
    const std::size_t begin = at;
    while (at < line.size() && !separator(line[at])) ++at;
    if (at == begin) break;
    if (count == words.size()) return count + 1;
    words[count++] = line.substr(begin, at - begin);
  }
  return count;
}

// The upper-cased words of a BANK line after the bank's number: NCHAN, NREC, BINTYP, the
// coefficients and the record type. Nothing for a line that is no BANK line: "BANK" (in any
// case) first, then a blank ("BANK 1") or the number itself ("BANK1").
std::optional<std::vector<std::string>> BankFields(std::string_view line) {
  const std::string_view text = TrimmedText(line);
  if (text.size() < kBank.size()) return std::nullopt;
  for (std::size_t k = 0; k < kBank.size(); ++k) {
    if (AsciiUpper(text[k]) != kBank[k]) return std::nullopt;
  }
  if (text.size() > kBank.size() && !IsBlank(text[kBank.size()]) && !IsDigit(text[kBank.size()])) {
    return std::nullopt;
  }
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  const std::vector<std::string_view> words = WordsIn(upper);
  const std::size_t first = words.front() == kBank ? 2 : 1;  // past "BANK 1" or "BANK1"
  std::vector<std::string> fields;
  for (std::size_t k = first; k < words.size(); ++k) fields.emplace_back(words[k]);
  return fields;
}

// The wavelength a comment line states in free text: "# Mean wavelength is: 0.589183",
// "# Calibrated wavelength = 0.413529". The word, "is" perhaps, then ':' or '=' and the number;
// a line that names a wavelength otherwise ("wavelength, "0.59", A") states none.
std::optional<float> WavelengthInComment(std::string_view line) {
  constexpr std::string_view kWord = "WAVELENGTH";
  std::string upper(TrimmedText(line));
  if (!upper.starts_with('#')) return std::nullopt;
  for (char& c : upper) c = AsciiUpper(c);
  const std::size_t word = upper.find(kWord);
  if (word == std::string::npos) return std::nullopt;
  std::string_view rest = TrimmedText(std::string_view(upper).substr(word + kWord.size()));
  if (rest.starts_with("IS") && rest.size() > 2 &&
      (IsBlank(rest[2]) || rest[2] == ':' || rest[2] == '=')) {
    rest = TrimmedText(rest.substr(2));
  }
  if (rest.empty() || (rest.front() != ':' && rest.front() != '=')) return std::nullopt;
  const std::vector<std::string_view> after = WordsIn(rest.substr(1));
  if (after.empty()) return std::nullopt;
  const std::optional<float> wavelength = FloatIn(after.front());
  if (!wavelength || !(*wavelength > 0.0F)) return std::nullopt;
  return wavelength;
}

// An angle in centidegrees as a file of this format holds it: a number that single precision
// holds.
std::optional<double> CentidegreesIn(std::string_view word) {
  const std::optional<double> value = NumberIn(word);
  if (!value || !AsFloat(*value)) return std::nullopt;
  return value;
}

// ---- reading ----------------------------------------------------------------------------------

struct Bank {
  std::int64_t points = 0;
  bool esds = true;
  std::optional<double> start;  // centidegrees, as the BANK line states them
  std::optional<double> step;
};

class FxyeReader {
 public:
  explicit FxyeReader(ScanInput& input)
      : input_(input), pattern_(input.pattern()), wanted_(input.session().scanNumber) {}

  bool read() {
    std::string_view line;
    if (!input_.readLine(line)) return false;
    pattern_.title.assign(line);
    // Comments and other header lines (an instrument parameter file) stand before the BANK line.
    while (true) {
      if (!input_.readLineOrEnd(line)) {
        return input_.failed() ? false : input_.refuse("NO BANK LINE AFTER THE TITLE");
      }
      if (const std::optional<std::vector<std::string>> fields = BankFields(line)) {
        if (!startBank(*fields)) return false;
        break;
      }
      if (!wavelength_) wavelength_ = WavelengthInComment(line);
    }
    return readBanks() && finish();
  }

 private:
  // A BANK line of x-y-e (or x-y) records of constant steps; anything else is refused, and a
  // point count that is no whole number above 0 is an error of the line.
  std::optional<Bank> bankOf(const std::vector<std::string>& fields) {
    for (const std::string& field : fields) {
      if (field.starts_with("TIME") || field == "LOG6" || field == "RALF") {
        input_.refuse("TIME-OF-FLIGHT BANKS ARE NOT READ");
        return std::nullopt;
      }
    }
    Bank bank;
    const auto holds = [&fields](std::string_view word) {
      return std::find(fields.begin(), fields.end(), word) != fields.end();
    };
    if (holds(kWithEsds)) {
      bank.esds = true;
    } else if (holds(kWithoutEsds)) {
      bank.esds = false;
    } else {
      const auto other = std::find_if(fields.begin(), fields.end(), [](const std::string& field) {
        return IsOneOf(field, kOtherRecords);
      });
      input_.refuse(other != fields.end() ? "THE BANK HOLDS " + *other + " RECORDS, NOT FXYE"
                                          : std::string("THE BANK LINE NAMES NO FXYE RECORDS"));
      return std::nullopt;
    }
    if (fields.size() < 3 || !IsOneOf(fields[2], kConstantSteps)) {
      input_.refuse("THE BANK IS NOT OF CONSTANT STEPS (CONS)");
      return std::nullopt;
    }
    const std::optional<std::int64_t> points = WholeNumberIn(fields[0]);
    if (!points || *points < 1) {
      input_.fail(ConversionStatus::conversionError);
      return std::nullopt;
    }
    bank.points = *points;
    // The start and the step stand between the binning and the record type. They may be left
    // out; where they stand they must be numbers.
    const auto type = std::find_if(fields.begin(), fields.end(), [](const std::string& field) {
      return field == kWithEsds || field == kWithoutEsds;
    });
    const auto coefficients = static_cast<std::size_t>(type - fields.begin());
    for (const std::size_t k : {std::size_t{3}, std::size_t{4}}) {
      if (k >= coefficients) break;
      const std::optional<double> value = CentidegreesIn(fields[k]);
      if (!value) {
        input_.fail(ConversionStatus::conversionError);
        return std::nullopt;
      }
      (k == 3 ? bank.start : bank.step) = value;
    }
    return bank;
  }

  // Counts one more bank; the one the session asks for is read, and must fit the room.
  bool startBank(const std::vector<std::string>& fields) {
    const std::optional<Bank> bank = bankOf(fields);
    if (!bank) return false;
    ++banks_;
    reading_ = banks_ == wanted_;
    if (!reading_) return true;
    if (bank->points > input_.room()) return input_.fail(ConversionStatus::tooManyPoints);
    chosen_ = *bank;
    positions_.reserve(static_cast<std::size_t>(bank->points));
    return true;
  }

  // The data lines of every bank up to the end of the file. Of the bank read, exactly its NCHAN
  // points are taken; lines past them (a writer may add one) are counted, not read. Blank and
  // comment lines are no points.
  bool readBanks() {
    std::string_view line;
    while (input_.readLineOrEnd(line)) {
      if (const std::optional<std::vector<std::string>> fields = BankFields(line)) {
        if (reading_ && !bankComplete()) return input_.fail(ConversionStatus::unexpectedEnd);
        if (!startBank(*fields)) return false;
        continue;
      }
      if (!reading_ || IsBlankLine(line) || IsCommentLine(line)) continue;
      if (bankComplete()) {
        ++linesPastBank_;
      } else if (!takePoint(line)) {
        return false;
      }
    }
    if (input_.failed()) return false;
    if (reading_ && !bankComplete()) return input_.fail(ConversionStatus::unexpectedEnd);
    return true;
  }

  bool bankComplete() const {
    return static_cast<std::int64_t>(positions_.size()) >= chosen_.points;
  }

  // One line of the bank read: 2-theta in centidegrees, the intensity and (FXYE) its esd.
  bool takePoint(std::string_view line) {
    std::array<std::string_view, 4> words{};
    const std::size_t count = DataWords(line, words);
    if (count != (chosen_.esds ? 3U : 2U)) return input_.fail(ConversionStatus::conversionError);
    const std::optional<double> x = CentidegreesIn(words[0]);
    const std::optional<float> intensity = FloatIn(words[1]);
    const std::optional<float> esd = chosen_.esds ? FloatIn(words[2]) : 0.0F;
    if (!x || !intensity || !esd) return input_.fail(ConversionStatus::conversionError);
    const std::size_t i = positions_.size();
    input_.storeIntensity(static_cast<std::int64_t>(i), *intensity);
    pattern_.sigmas[i] = *esd;
    positions_.push_back(*x / kCentidegreesPerDegree);
    return true;
  }

  bool finish() {
    if (!input_.chooseScan(banks_)) return false;
    pattern_.pointCount = static_cast<std::int32_t>(chosen_.points);
    if (linesPastBank_ > 0) {
      input_.note("the bank lists " + std::to_string(linesPastBank_) + " more data line" +
                  (linesPastBank_ == 1 ? "" : "s") + " than its " + std::to_string(chosen_.points) +
                  " points: not read");
    }
    if (!steppedAsItsBankLine() &&
        !input_.takeListedPositions(positions_, DecimalsShown(positions_))) {
      return false;
    }
    pattern_.countTime = 0;
    if (wavelength_) {
      pattern_.wavelength1 = *wavelength_;
      pattern_.wavelength2 = 0.0F;
      pattern_.intensityRatio = 0.0F;
      std::string note = "the wavelength is taken from a comment line: ";
      AppendShortest(note, *wavelength_);
      input_.note(note);
    } else {
      input_.session().questions.askWavelengths(pattern_);
    }
    return true;
  }

  // The BANK line states the start and the step as its writer had them; positions printed to a
  // few decimals, or summed in floating point, give the step only to within their rounding.
  // Where every listed position lies within a thousandth of a step of the line's start and
  // step, the scan is stepped as the line says.
  bool steppedAsItsBankLine() {
    if (!chosen_.start || !chosen_.step) return false;
    const double start = *chosen_.start / kCentidegreesPerDegree;
    const double step = *chosen_.step / kCentidegreesPerDegree;
    const double tolerance = std::fabs(step) / 1000.0;
    for (std::size_t i = 0; i < positions_.size(); ++i) {
      const double expected = start + static_cast<double>(i) * step;
      if (!(std::fabs(positions_[i] - expected) <= tolerance)) return false;
    }
    const std::optional<float> first = AsFloat(start);
    const std::optional<float> each = AsFloat(step);
    const std::optional<float> last = AsFloat(positions_.back());
    if (!first || !each || !last) return false;
    pattern_.twoThetaStart = *first;
    pattern_.twoThetaStep = *each;
    pattern_.twoThetaEnd = *last;
    return true;
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  const std::int32_t wanted_;  // the bank asked for, 1 for the first
  std::int32_t banks_ = 0;
  bool reading_ = false;  // the lines are those of the bank asked for
  Bank chosen_;
  std::vector<double> positions_;  // degrees
  std::int64_t linesPastBank_ = 0;
  std::optional<float> wavelength_;
};

// ---- writing ----------------------------------------------------------------------------------

// FXYE has an esd for every point. Where the scan knows none, the counting-statistics one: the
// square root of the intensity (of its magnitude, for background-subtracted data), and 1 for a
// point that counted nothing rather than 0, which a refinement would weigh infinitely. The
// conversion notes say how many points get one.
bool WriteAll(Session& session) {
  const PowderPattern& pattern = session.pattern;
  // A bank of no points, or one whose positions leave single precision, could not be read back.
  const std::optional<SteppedPositions> stepped = PositionsToWrite(pattern, kCentidegreeDigits);
  if (!stepped) return false;
  const SteppedPositions& positions = *stepped;
  const std::int64_t points = pattern.pointCount;
  RecordSink& out = session.outputChannel;
  std::string line(pattern.title.trimmed());
  if (out.putRecord(line) != IoOutcome::done) return false;
  if (std::isfinite(pattern.wavelength1) && pattern.wavelength1 > 0.0F) {
    line.assign(kWavelengthComment);
    AppendShortest(line, pattern.wavelength1);
    if (out.putRecord(line) != IoOutcome::done) return false;
  }
  const std::string count = std::to_string(points);
  line.assign(kBankLineStart)
      .append(count)
      .append(" ")
      .append(count)
      .append(" CONS ")
      .append(positions.startText())
      .append(" ")
      .append(positions.stepText())
      .append(kBankLineEnd);
  if (out.putRecord(line) != IoOutcome::done) return false;

  std::string number;
  for (std::int64_t i = 0; i < points; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const float esd = SigmaToWrite(pattern.sigmas[k], pattern.intensities[k]);
    if (!PutPointLine(out, positions, i, pattern.intensities[k], &esd, kPositionColumns,
                      kValueColumns, line, number)) {
      return false;
    }
  }
  return true;
}

}  // namespace

ConversionStatus ReadGsasFxye(Session& session) {
  ScanInput input(session);
  FxyeReader(input).read();
  return input.status();
}

ConversionStatus WriteGsasFxye(Session& session) {
  return WriteAll(session) ? ConversionStatus::success : ConversionStatus::conversionError;
}

// ---- detection --------------------------------------------------------------------------------

// The BANK line names the record type: FXYE or FXY, of constant steps. Time-of-flight and ALT
// banks are look-alikes of their own.
Likeness DetectGsasFxye(const FileSample& sample) {
  const std::optional<std::string> bank = GsasBankLine(sample);
  if (!bank) return Likeness::none;
  const std::vector<std::string_view> words = WordsIn(*bank);
  const auto holds = [&words](std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
  };
  if (!holds(kWithEsds) && !holds(kWithoutEsds)) return Likeness::none;
  const bool timeOfFlight = std::any_of(words.begin(), words.end(), [](std::string_view word) {
    return word.starts_with("TIME") || word == "SLOG" || word == "LOG6" || word == "RALF" ||
           word == "ALT";
  });
  if (timeOfFlight) return Likeness::none;
  return std::any_of(kConstantSteps.begin(), kConstantSteps.end(), holds) ? Likeness::certain
                                                                          : Likeness::possible;
}

}  // namespace kavit
