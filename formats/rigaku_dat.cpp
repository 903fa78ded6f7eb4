#include "formats/rigaku_dat.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/codec_questions.h"
#include "core/session.h"
#include "core/text.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"
#include "formats/support/shortest_text.h"

namespace kavit {

namespace {

// A header line `*KEY = value`: the key upper-cased without its star, the value without the
// blanks (and quotes) around it. Lines of a star and a word alone (`*BEGIN`) have no value.
struct KeyLine {
  std::string key;
  std::string_view value;
  bool assigned = false;  // the line holds an equals sign
};

std::optional<KeyLine> KeyLineOf(std::string_view line) {
  const std::string_view text = TrimmedText(line);
  if (text.empty() || text.front() != '*') return std::nullopt;
  KeyLine found;
  const std::size_t equals = text.find('=');
  const std::string_view key = TrimmedText(
      text.substr(1, equals == std::string_view::npos ? std::string_view::npos : equals - 1));
  for (const char c : key) found.key += AsciiUpper(c);
  if (equals != std::string_view::npos) {
    found.assigned = true;
    std::string_view value = TrimmedText(text.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    found.value = value;
  }
  return found;
}

// What one scan states before its counts.
struct DatScan {
  std::optional<double> start;
  std::optional<double> step;
  std::optional<double> stop;
  std::optional<double> speed;
  std::string scanMode;
  std::int64_t count = 0;
};

std::string Shortest(double value) {
  std::string text;
  AppendShortest(text, static_cast<float>(value));
  return text;
}

class DatReader {
 public:
  explicit DatReader(ScanInput& input)
      : input_(input), pattern_(input.pattern()), wanted_(input.session().scanNumber) {}

  void read() {
    if (!readFirstLine() || !readRest()) return;
    if (!input_.chooseScan(scans_)) return;
    finish();
  }

 private:
  // The first line that holds anything is a `*KEY = value` line. One cut before its equals sign
  // is the end of a file broken off, not another format.
  bool readFirstLine() {
    std::string_view line;
    do {
      if (!input_.readLine(line)) return false;
    } while (TrimmedText(line).empty());
    const std::optional<KeyLine> first = KeyLineOf(line);
    if (!first) return input_.refuse("NO *KEY = VALUE LINE AT THE START");
    if (first->assigned) return take(line);
    if (!input_.readLineOrEnd(line)) {
      if (!input_.failed()) input_.fail(ConversionStatus::unexpectedEnd);
      return false;
    }
    return input_.refuse("NO *KEY = VALUE LINE AT THE START");
  }

  bool readRest() {
    std::string_view line;
    while (!ended_ && input_.readLineOrEnd(line)) {
      if (!take(line)) return false;
    }
    if (input_.failed()) return false;
    // The counts of the chosen scan end at its *END line: a file broken off before it may have
    // lost the last digits of its last count.
    if (!chosenRead_ && (!ended_ || (wanted_ >= 1 && wanted_ <= scans_))) {
      return input_.fail(ConversionStatus::unexpectedEnd);
    }
    if (scans_ == 0) return input_.refuse("NO *BEGIN SCAN IN THE FILE");
    return true;
  }

  bool take(std::string_view line) {
    if (TrimmedText(line).empty()) return true;
    const std::optional<KeyLine> keyLine = KeyLineOf(line);
    if (!keyLine) {
      // Numbers past those the count states, before *END, are not read.
      if (inScan_ && countRead_) {
        if (reading_) extraLines_ = true;
        return true;
      }
      return input_.fail(ConversionStatus::conversionError);
    }
    const std::string& key = keyLine->key;
    if (key == "BEGIN") return begin();
    if (key == "END") return end();
    if (key == "EOF") {
      ended_ = true;
      return true;
    }
    if (key == "COUNT") return readCounts(keyLine->value);
    if (key == "WAVE_LENGTH1" || key == "WAVE_LENGTH2") {
      const std::optional<double> value = Number(keyLine->value);
      if (!value) return input_.fail(ConversionStatus::conversionError);
      if (!chosenRead_) (key == "WAVE_LENGTH1" ? wavelength1_ : wavelength2_) = *value;
      return true;
    }
    if (key == "SCAN_MODE") {
      if (!inScan_) {
        fileScanMode_ = std::string(keyLine->value);
      } else if (reading_) {
        scan_.scanMode = std::string(keyLine->value);
      }
      return true;
    }
    if (!inScan_) return true;
    if (key == "START" || key == "STEP" || key == "STOP" || key == "SPEED") {
      const std::optional<double> value = Number(keyLine->value);
      if (!value) return input_.fail(ConversionStatus::conversionError);
      if (!reading_) return true;
      (key == "START"  ? scan_.start
       : key == "STEP" ? scan_.step
       : key == "STOP" ? scan_.stop
                       : scan_.speed) = *value;
    }
    return true;
  }

  // A number that single precision holds; an empty value is none.
  static std::optional<double> Number(std::string_view text) {
    const std::optional<double> value = NumberIn(text);
    if (!value || !AsFloat(*value)) return std::nullopt;
    return value;
  }

  bool begin() {
    // A scan that never ended holds less than it says.
    if (inScan_) return input_.fail(ConversionStatus::conversionError);
    inScan_ = true;
    countRead_ = false;
    ++scans_;
    reading_ = scans_ == wanted_;
    if (reading_) scan_ = DatScan{};
    return true;
  }

  bool end() {
    if (!inScan_) return input_.fail(ConversionStatus::conversionError);
    inScan_ = false;
    if (!reading_) return true;
    reading_ = false;
    if (!countRead_) return input_.refuse("THE SCAN STATES NO *COUNT");
    chosenRead_ = true;
    return true;
  }

  bool readCounts(std::string_view value) {
    const std::optional<std::int64_t> count = WholeNumberIn(value);
    if (!inScan_ || countRead_ || !count) return input_.fail(ConversionStatus::conversionError);
    countRead_ = true;
    if (!reading_) {
      return input_.readNumbers(*count, [](std::int64_t, double) { return true; });
    }
    if (!input_.requirePoints(*count, ScanInput::CountFrom::statement)) return false;
    if (*count > input_.room()) return input_.fail(ConversionStatus::tooManyPoints);
    scan_.count = *count;
    return input_.readNumbers(*count, [this](std::int64_t i, double number) {
      const std::optional<float> counts = AsFloat(number);
      if (!counts) return input_.fail(ConversionStatus::conversionError);
      return input_.storeIntensity(i, *counts);
    });
  }

  void finish() {
    const std::int64_t points = scan_.count;
    if (!scan_.start) {
      input_.refuse("THE SCAN STATES NO *START");
      return;
    }
    double step = scan_.step.value_or(0.0);
    if (!scan_.step && scan_.stop && points > 1) {
      step =
          StepOfPoints(static_cast<float>(*scan_.start), static_cast<float>(*scan_.stop), points);
      input_.note("the scan states no *STEP: taken from *START, *STOP and *COUNT");
    }
    if (step == 0.0 && points > 1) {
      input_.refuse("THE SCAN HAS NO 2-THETA STEP");
      return;
    }
    const std::optional<float> last =
        AsFloat(*scan_.start + static_cast<double>(points - 1) * step);
    if (!last) {
      input_.fail(ConversionStatus::conversionError);
      return;
    }
    pattern_.pointCount = static_cast<std::int32_t>(points);
    pattern_.twoThetaStart = static_cast<float>(*scan_.start);
    pattern_.twoThetaStep = static_cast<float>(step);
    pattern_.twoThetaEnd = *last;
    if (scan_.stop && std::fabs(*scan_.stop - static_cast<double>(*last)) >
                          std::max(std::fabs(step) / 1000.0, 0.0005)) {
      input_.note("*STOP is " + Shortest(*scan_.stop) +
                  "; *START, *STEP and *COUNT end the scan at " + Shortest(*last));
    }
    if (extraLines_) input_.note("numbers past the *COUNT of the scan are not read");
    pattern_.title.assign("");
    takeCountTime(step);
    takeWavelengths();
  }

  // A continuous scan states its speed in degrees a minute: each step takes 60 * step / speed
  // seconds. The counts are stored as they stand, whatever *YUNIT says: they are those of the
  // same scans in the instruments' other files.
  void takeCountTime(double step) {
    std::string mode;
    // A scan's own mode, else the file's.
    for (const char c : scan_.scanMode.empty() ? fileScanMode_ : scan_.scanMode) {
      mode += AsciiUpper(c);
    }
    const bool continuous = mode.starts_with("CONT");
    const std::optional<float> seconds = continuous && scan_.speed && *scan_.speed > 0.0
                                             ? AsFloat(60.0 * std::fabs(step) / *scan_.speed)
                                             : std::nullopt;
    pattern_.countTime = seconds.value_or(0.0F);
    if (!seconds) input_.note("no counting time per step in the file: 0 taken");
  }

  void takeWavelengths() {
    if (!wavelength1_ || !(*wavelength1_ > 0.0)) {
      input_.session().questions.askWavelengths(pattern_);
      return;
    }
    pattern_.wavelength1 = static_cast<float>(*wavelength1_);
    pattern_.wavelength2 = 0.0F;
    pattern_.intensityRatio = 0.0F;
    if (!wavelength2_ || !(*wavelength2_ > 0.0) || *wavelength2_ == *wavelength1_) return;
    pattern_.wavelength2 = static_cast<float>(*wavelength2_);
    pattern_.intensityRatio = kCopperAlpha2Ratio;
    input_.note("the file states no K-alpha2/K-alpha1 intensity ratio: 0.5 taken");
  }

  ScanInput& input_;
  PowderPattern& pattern_;
  const std::int32_t wanted_;  // 1 for the first scan
  DatScan scan_;               // the chosen one
  std::optional<double> wavelength1_;
  std::optional<double> wavelength2_;
  std::string fileScanMode_;
  std::int32_t scans_ = 0;
  bool inScan_ = false;
  bool countRead_ = false;   // of the scan being read
  bool reading_ = false;     // in the chosen scan
  bool chosenRead_ = false;  // the chosen scan's *END met
  bool ended_ = false;       // *EOF met
  bool extraLines_ = false;
};

}  // namespace

ConversionStatus ReadRigakuDat(Session& session) {
  ScanInput input(session);
  DatReader(input).read();
  return input.status();
}

Likeness DetectRigakuDat(const FileSample& sample) {
  if (!sample.text) return Likeness::none;
  bool first = true;
  bool keyed = false;
  for (const std::string_view line : FirstLines(sample, kHeaderLines)) {
    if (TrimmedText(line).empty()) continue;
    const std::optional<KeyLine> keyLine = KeyLineOf(line);
    if (first) {
      if (!keyLine || !keyLine->assigned) return Likeness::none;
      if (keyLine->key == "TYPE") return Likeness::certain;
      first = false;
      keyed = true;
      continue;
    }
    if (keyLine && keyLine->key == "BEGIN") return Likeness::likely;
  }
  return keyed ? Likeness::possible : Likeness::none;
}

}  // namespace kavit
