#include "formats/rigaku_ras.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/codec_questions.h"
#include "core/session.h"
#include "core/text.h"
#include "formats/support/listed_positions.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

// ---- header texts that may not be ASCII --------------------------------------------------------

// The Greek letters that name diffractometer axes, as UTF-8 and as Shift-JIS write them.
struct GreekLetter {
  std::string_view utf8;
  std::string_view shiftJis;
  std::string_view word;
};
constexpr std::array<GreekLetter, 4> kAxisLetters{{
    {"\xCE\xB8", "\x83\xC6", "Theta"},
    {"\xCF\x89", "\x83\xD6", "Omega"},
    {"\xCF\x87", "\x83\xD4", "Chi"},
    {"\xCF\x86", "\x83\xD3", "Phi"},
}};

std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;  // a continuation byte or no UTF-8 lead at all
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(text[i]));
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0U) != 0x80U) return false;
    }
    i += length;
  }
  return true;
}

// A Shift-JIS character of two bytes begins with one of these; its second byte may be any of
// 0x40 to 0xFC, ASCII letters included, so it is never read on its own.
bool IsShiftJisLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// What of a header text can stand in an ASCII title or message: its printable ASCII, with the
// Greek letters of axis names spelled out ("2θ/θ" becomes "2Theta/Theta") and every other
// character left out. The text is taken as UTF-8 where it is valid UTF-8 (RASX, newer RAS
// files), else as Shift-JIS (RAS files of Japanese systems).
std::string AsciiSpelling(std::string_view text) {
  const bool utf8 = IsUtf8(text);
  std::string spelled;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte >= 0x20 && byte < 0x7F) spelled += text[i];
      ++i;
      continue;
    }
    std::size_t length = 1;
    if (utf8) {
      length = Utf8SequenceLength(byte);
    } else if (IsShiftJisLead(byte) && i + 1 < text.size()) {
      length = 2;
    }
    const std::string_view character = text.substr(i, length);
    for (const GreekLetter& letter : kAxisLetters) {
      if (character == (utf8 ? letter.utf8 : letter.shiftJis)) spelled += letter.word;
    }
    i += length;
  }
  return std::string(TrimmedText(spelled));
}

std::string UpperAscii(std::string_view text) {
  std::string upper(TrimmedText(text));
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

// ---- the scan's conditions ---------------------------------------------------------------------

// The 2-theta scans: 2-theta alone, or coupled with theta or omega (x is 2-theta in each).
// Names are compared by their letters and digits only, in lower case, "2" spelled "two".
constexpr std::array<std::string_view, 3> kTwoThetaAxes{"twotheta", "twothetatheta",
                                                        "twothetaomega"};

std::string AxisKey(std::string_view spelled) {
  std::string key;
  for (const char c : spelled) {
    if (IsDigit(c)) {
      key += c;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      key += static_cast<char>(c | 0x20);
    }
  }
  if (key.starts_with("2theta")) key.replace(0, 1, "two");
  return key;
}

// The axis the conditions name: the ASCII id where there is one.
std::string_view AxisOf(const RigakuConditions& conditions) {
  const std::string_view id = TrimmedText(conditions.axisId);
  return id.empty() ? TrimmedText(conditions.axisName) : id;
}

std::optional<double> PositiveNumber(std::string_view text) {
  const std::optional<double> value = NumberIn(text);
  if (!value || !(*value > 0) || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// A whole number as a text, or the number as the file gave it when it is not whole.
std::string CountText(double count) {
  if (count == std::round(count) && std::fabs(count) < 1e15) {
    return std::to_string(static_cast<long long>(count));
  }
  return std::to_string(count);
}

std::string PointsText(std::int64_t points) {
  return std::to_string(points) + (points == 1 ? " point" : " points");
}

// Seconds spent on each step. A continuous scan states its speed in degrees a minute: each step
// takes 60 * step / speed seconds. A step scan states the seconds it counts at each step.
std::optional<double> SecondsPerStep(const RigakuConditions& conditions, double step) {
  const std::optional<double> speed = PositiveNumber(conditions.speed);
  if (!speed) return std::nullopt;
  std::string unit(TrimmedText(conditions.speedUnit));
  for (char& c : unit) c = static_cast<char>(AsciiUpper(c));
  const std::string mode = UpperAscii(conditions.mode);
  const double degrees = std::fabs(step);
  if (unit.ends_with("/MIN") || (unit.empty() && mode == "CONTINUOUS")) {
    return 60.0 * degrees / *speed;
  }
  if (unit.ends_with("/S") || unit.ends_with("/SEC")) return degrees / *speed;
  if (unit == "S" || unit == "SEC" || (unit.empty() && mode == "STEP")) return *speed;
  return std::nullopt;
}

// ---- the RAS file ------------------------------------------------------------------------------

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDataStart = "*RAS_DATA_START";
constexpr std::string_view kDataEnd = "*RAS_DATA_END";
constexpr std::string_view kHeaderStart = "*RAS_HEADER_START";
constexpr std::string_view kHeaderEnd = "*RAS_HEADER_END";
constexpr std::string_view kIntensitiesStart = "*RAS_INT_START";
constexpr std::string_view kIntensitiesEnd = "*RAS_INT_END";

// The header keys read, and the condition each fills.
struct HeaderKey {
  std::string_view key;
  std::string RigakuConditions::*condition;
};
constexpr std::array<HeaderKey, 14> kHeaderKeys{{
    {"*MEAS_SCAN_AXIS_X_INTERNAL", &RigakuConditions::axisId},
    {"*MEAS_SCAN_AXIS_X", &RigakuConditions::axisName},
    {"*MEAS_SCAN_MODE", &RigakuConditions::mode},
    {"*MEAS_SCAN_START", &RigakuConditions::start},
    {"*MEAS_SCAN_STEP", &RigakuConditions::step},
    {"*MEAS_SCAN_SPEED", &RigakuConditions::speed},
    {"*MEAS_SCAN_SPEED_UNIT", &RigakuConditions::speedUnit},
    {"*MEAS_DATA_COUNT", &RigakuConditions::dataCount},
    {"*MEAS_SCAN_UNIT_Y", &RigakuConditions::intensityUnit},
    {"*HW_XG_WAVE_LENGTH_ALPHA1", &RigakuConditions::alpha1},
    {"*HW_XG_WAVE_LENGTH_ALPHA2", &RigakuConditions::alpha2},
    {"*HW_XG_WAVE_LENGTH_BETA", &RigakuConditions::beta},
    {"*MEAS_COND_XG_WAVE_TYPE", &RigakuConditions::waveType},
    {"*FILE_SAMPLE", &RigakuConditions::sample},
}};

// The value of a header line `*KEY "value"`: what stands between the first and the last double
// quote (a Shift-JIS character never holds one), or the rest of the line when it is not quoted.
std::string_view HeaderValue(std::string_view rest) {
  const std::string_view text = TrimmedText(rest);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

class RasReader {
 public:
  explicit RasReader(ScanInput& input)
      : input_(input), scan_(input), wanted_(input.session().scanNumber) {}

  void read() {
    if (!readFirstLine() || !readBlocks()) return;
    if (!input_.chooseScan(scans_)) return;
    scan_.finish(conditions_);
  }

 private:
  enum class Block { none, header, intensities };

  // Blank lines may stand before the first marker; nothing else may.
  bool readFirstLine() {
    std::string_view line;
    do {
      if (!input_.readLine(line)) return false;
      if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    } while (TrimmedText(line).empty());
    const std::string_view first = TrimmedText(line);
    if (first == kHeaderStart) {
      startHeader();
    } else if (first != kDataStart) {
      return input_.refuse("NO *RAS_DATA_START LINE");
    }
    return true;
  }

  // Every block to *RAS_DATA_END: the scans are counted, the chosen one is read. What follows
  // that line (*DSC_DATA_END) and blocks of other kinds (*RAS_TEMPERATURE_START) are no scans.
  bool readBlocks() {
    std::string_view line;
    bool ended = false;
    while (input_.readLineOrEnd(line)) {
      const std::string_view text = TrimmedText(line);
      if (block_ == Block::intensities) {
        if (text == kIntensitiesEnd) {
          block_ = Block::none;
          chosenRead_ = chosenRead_ || reading_;
          reading_ = false;
        } else if (reading_ && !scan_.take(line, input_.recordsBefore())) {
          return false;
        }
      } else if (text == kHeaderStart) {
        startHeader();
      } else if (text == kHeaderEnd) {
        block_ = Block::none;
      } else if (text == kIntensitiesStart) {
        if (!startIntensities()) return false;
      } else if (text == kDataEnd) {
        ended = true;
        break;
      } else if (block_ == Block::header) {
        takeHeaderLine(text);
      }
    }
    if (input_.failed()) return false;
    // A file broken off before the chosen scan is whole holds less than it says.
    if (!ended && !chosenRead_) return input_.fail(ConversionStatus::unexpectedEnd);
    if (scans_ == 0) return input_.refuse("NO SCAN IN THE FILE");
    return true;
  }

  void startHeader() {
    block_ = Block::header;
    header_ = RigakuConditions{};
  }

  // A scan's intensities follow the last header block before them.
  bool startIntensities() {
    block_ = Block::intensities;
    ++scans_;
    reading_ = scans_ == wanted_;
    if (!reading_) return true;
    conditions_ = header_;
    const std::string refusal = RigakuScan::AxisRefusal(conditions_);
    return refusal.empty() || input_.refuse(refusal);
  }

  void takeHeaderLine(std::string_view text) {
    const std::size_t keyEnd = std::min(text.find_first_of(" \t"), text.size());
    const std::string_view key = text.substr(0, keyEnd);
    for (const HeaderKey& entry : kHeaderKeys) {
      if (entry.key == key) {
        header_.*entry.condition = std::string(HeaderValue(text.substr(keyEnd)));
        return;
      }
    }
  }

  ScanInput& input_;
  RigakuScan scan_;
  const std::int32_t wanted_;  // 1 for the first scan
  Block block_ = Block::none;
  RigakuConditions header_;      // of the last header block
  RigakuConditions conditions_;  // of the chosen scan
  std::int32_t scans_ = 0;
  bool reading_ = false;     // in the chosen scan's intensities
  bool chosenRead_ = false;  // the chosen scan's intensities ended
};

}  // namespace

// ---- what the RAS and RASX readers share ------------------------------------------------------

RigakuScan::RigakuScan(ScanInput& input) : input_(input) {}

std::string RigakuScan::AxisRefusal(const RigakuConditions& conditions) {
  const std::string_view axis = AxisOf(conditions);
  if (axis.empty()) return {};
  const std::string spelled = AsciiSpelling(axis);
  for (const std::string_view twoTheta : kTwoThetaAxes) {
    if (AxisKey(spelled) == twoTheta) return {};
  }
  return spelled.empty() ? std::string("THE SCAN AXIS IS NOT 2-THETA")
                         : "THE SCAN AXIS IS " + UpperAscii(spelled) + ", NOT 2-THETA";
}

bool RigakuScan::take(std::string_view line, std::int32_t linesBefore) {
  if (TrimmedText(line).empty()) return true;
  const auto unread = [&] { return input_.failAt(ConversionStatus::conversionError, linesBefore); };
  if (!NumbersInLine(line, numbers_) || numbers_.size() < 2) return unread();
  const double x = numbers_[0];
  double intensity = numbers_[1];
  // The detector counted behind an attenuator of this factor; a factor of 0 or below is none.
  const double factor = numbers_.size() > 2 ? numbers_[2] : 1.0;
  if (factor <= 0.0) {
    ++noFactor_;
  } else if (factor != 1.0) {
    intensity *= factor;
    ++attenuated_;
  }
  const std::optional<float> stored = AsFloat(intensity);
  if (!AsFloat(x) || !stored) return unread();
  const auto index = static_cast<std::int64_t>(positions_.size());
  if (!input_.storeIntensity(index, *stored)) {
    return input_.failAt(ConversionStatus::tooManyPoints, linesBefore);
  }
  positions_.push_back(x);
  return true;
}

bool RigakuScan::finish(const RigakuConditions& conditions) {
  PowderPattern& pattern = input_.pattern();
  if (positions_.empty()) return input_.refuse("THE SCAN HOLDS NO POINTS");
  const std::int64_t points = static_cast<std::int64_t>(positions_.size());
  pattern.pointCount = static_cast<std::int32_t>(points);

  // Positions on the stated start and step take them as stated; others are looked at as a list.
  const std::optional<double> start = NumberIn(conditions.start);
  const std::optional<double> step = NumberIn(conditions.step);
  bool stepped = start && step && *step != 0.0 && AsFloat(*start) && AsFloat(*step);
  for (std::int64_t i = 0; stepped && i < points; ++i) {
    const double expected = *start + static_cast<double>(i) * *step;
    stepped =
        std::fabs(positions_[static_cast<std::size_t>(i)] - expected) <= std::fabs(*step) / 1000;
  }
  const std::optional<float> end =
      stepped ? AsFloat(*start + static_cast<double>(points - 1) * *step) : std::nullopt;
  if (end) {
    pattern.twoThetaStart = static_cast<float>(*start);
    pattern.twoThetaStep = static_cast<float>(*step);
    pattern.twoThetaEnd = *end;
  } else if (!input_.takeListedPositions(positions_, DecimalsShown(positions_))) {
    return false;
  }

  if (AxisOf(conditions).empty()) input_.note("the file names no scan axis: read as 2-theta");
  const std::optional<double> stated = NumberIn(conditions.dataCount);
  if (stated && *stated != static_cast<double>(points)) {
    input_.note("the header states " + CountText(*stated) + " points; the file holds " +
                std::to_string(points));
  }
  if (attenuated_ > 0) {
    input_.note("attenuator factors applied to the counts of " + PointsText(attenuated_));
  }
  if (noFactor_ > 0) {
    input_.note(PointsText(noFactor_) + (noFactor_ == 1 ? " has" : " have") +
                " an attenuator factor of 0 or less: their counts are taken as stored");
  }

  const std::optional<double> seconds =
      SecondsPerStep(conditions, end ? *step : static_cast<double>(pattern.twoThetaStep));
  const std::optional<float> countTime = seconds ? AsFloat(*seconds) : std::nullopt;
  pattern.countTime = countTime.value_or(0.0F);
  if (!countTime) input_.note("no counting time per step in the file: 0 taken");

  if (UpperAscii(conditions.intensityUnit) == "CPS") {
    if (pattern.countTime == 0.0F) {
      input_.note("the intensities are counts per second: kept as such");
    } else {
      for (std::int64_t i = 0; i < points; ++i) {
        float& value = pattern.intensities[static_cast<std::size_t>(i)];
        const std::optional<float> counts =
            AsFloat(static_cast<double>(value) * static_cast<double>(pattern.countTime));
        if (!counts) return input_.fail(ConversionStatus::conversionError);
        value = *counts;
      }
      input_.note("counts per second multiplied by the counting time per step");
    }
  }

  takeWavelengths(conditions);
  pattern.title.assign(AsciiSpelling(conditions.sample));
  return true;
}

void RigakuScan::takeWavelengths(const RigakuConditions& conditions) {
  PowderPattern& pattern = input_.pattern();
  const std::string type = UpperAscii(conditions.waveType);
  // The tube's lines as the generator states them; the beam is K-alpha (both lines), K-alpha1
  // alone behind a monochromator, or K-beta.
  const std::optional<double> line =
      PositiveNumber(type == "KB" ? conditions.beta : conditions.alpha1);
  const std::optional<float> first = line ? AsFloat(*line) : std::nullopt;
  if (!first) {
    input_.session().questions.askWavelengths(pattern);
    return;
  }
  pattern.wavelength1 = *first;
  pattern.wavelength2 = 0.0F;
  pattern.intensityRatio = 0.0F;
  if (type == "KB" || type == "KA1") return;
  const std::optional<double> alpha2 = PositiveNumber(conditions.alpha2);
  const std::optional<float> second = alpha2 ? AsFloat(*alpha2) : std::nullopt;
  if (!second) return;
  pattern.wavelength2 = *second;
  pattern.intensityRatio = kCopperAlpha2Ratio;
  input_.note("the file states no K-alpha2/K-alpha1 intensity ratio: 0.5 taken");
}

// ---- the RAS file ------------------------------------------------------------------------------

ConversionStatus ReadRigakuRas(Session& session) {
  ScanInput input(session);
  RasReader(input).read();
  return input.status();
}

Likeness DetectRigakuRas(const FileSample& sample) {
  for (const std::string_view line : sample.lines) {
    const std::string_view text = TrimmedText(line);
    if (text.empty()) continue;
    return text == kDataStart || text == kHeaderStart ? Likeness::certain : Likeness::none;
  }
  return Likeness::none;
}

}  // namespace kavit
