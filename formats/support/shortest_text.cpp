#include "formats/support/shortest_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "core/powder_pattern.h"
#include "core/text.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

// Decimals beyond these would not all reach a double anyway.
constexpr int kMostDecimals = 17;
constexpr std::int64_t kMostUnits = std::numeric_limits<std::int64_t>::max();

double PowerOfTen(int digits) {
  double scale = 1.0;
  for (int k = 0; k < digits; ++k) scale *= 10.0;
  return scale;
}

// A decimal number: a count of units of its last decimal.
struct Decimal {
  std::int64_t units = 0;
  int decimals = 0;
};

std::optional<std::int64_t> TimesPowerOfTen(std::int64_t units, int digits) {
  for (int k = 0; k < digits; ++k) {
    if (units > kMostUnits / 10 || units < -(kMostUnits / 10)) return std::nullopt;
    units *= 10;
  }
  return units;
}

// The number a text of to_chars stands for ("-49.9", "1.5e-07", "1e+20"), times
// 10^scaleDigits, as units of its last decimal; nothing when it needs too many digits.
std::optional<Decimal> DecimalOf(std::string_view text, int scaleDigits) {
  std::size_t at = 0;
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) ++at;
  std::int64_t units = 0;
  int digits = 0;
  int fraction = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (IsDigit(c)) {
      if (++digits > kMostDecimals) return std::nullopt;
      units = units * 10 + (c - '0');
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  int exponent = 0;
  if (at < text.size()) {
    if (text[at] != 'e') return std::nullopt;
    std::size_t from = at + 1;
    if (from < text.size() && text[from] == '+') ++from;  // from_chars takes no plus sign
    const char* const end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data() + from, end, exponent);
    if (error != std::errc() || last != end) return std::nullopt;
  }
  int decimals = fraction - exponent - scaleDigits;
  if (decimals < 0) {
    const std::optional<std::int64_t> whole = TimesPowerOfTen(units, -decimals);
    if (!whole) return std::nullopt;
    units = *whole;
    decimals = 0;
  }
  if (decimals > kMostDecimals) return std::nullopt;
  return Decimal{negative ? -units : units, decimals};
}

// Units of the last of `decimals` decimals as text, with a digit before the point: "0.050".
void AppendDecimal(std::string& text, std::int64_t units, int decimals) {
  if (units < 0) text.push_back('-');
  const std::uint64_t magnitude = units < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(units)
                                            : static_cast<std::uint64_t>(units);
  std::array<char, 24> digits{};
  const char* const end =
      std::to_chars(digits.data(), digits.data() + digits.size(), magnitude).ptr;
  const auto count = static_cast<std::size_t>(end - digits.data());
  const auto fraction = static_cast<std::size_t>(decimals);
  if (count <= fraction) {
    text.append("0.");
    text.append(fraction - count, '0');
    text.append(digits.data(), count);
    return;
  }
  text.append(digits.data(), count - fraction);
  if (fraction > 0) {
    text.push_back('.');
    text.append(digits.data() + (count - fraction), fraction);
  }
}

void AppendShortestDouble(std::string& text, double value) {
  std::array<char, 32> digits{};
  char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  text.append(digits.data(), end);
}

// A whole number of magnitude below 2^24, the counts of most scans, is written without the
// general conversion: every whole number that small is a float of its own, so no shorter
// decimal reads back as it, and its shortest decimal is its own digits. Like the general
// conversion it is written out unless the form with an exponent ("1e+05", "1.2e+07") is
// shorter. False, with nothing written, for any other value (and for -0, which keeps its sign).
bool AppendShortestWhole(std::string& text, float value) {
  constexpr float kWholeBelow = 16777216.0F;  // 2^24
  if (!(std::fabs(value) < kWholeBelow) || value != std::trunc(value)) return false;
  if (value == 0.0F && std::signbit(value)) return false;
  const auto magnitude = static_cast<std::uint32_t>(std::fabs(value));
  std::array<char, 8> digits{};
  const char* const end =
      std::to_chars(digits.data(), digits.data() + digits.size(), magnitude).ptr;
  const auto count = static_cast<std::size_t>(end - digits.data());
  std::size_t significant = count;
  while (significant > 1 && digits[significant - 1] == '0') --significant;
  // d[.ddd]e+0X: the exponent of a number below 2^24 has one digit, written with two.
  const std::size_t withExponent = significant + (significant > 1 ? 1 : 0) + 4;
  if (value < 0.0F) text.push_back('-');
  if (withExponent >= count) {
    text.append(digits.data(), count);
    return true;
  }
  text.push_back(digits[0]);
  if (significant > 1) {
    text.push_back('.');
    text.append(digits.data() + 1, significant - 1);
  }
  text.append("e+0");
  text.push_back(static_cast<char>('0' + (count - 1)));
  return true;
}

}  // namespace

void AppendShortest(std::string& text, float value) {
  if (AppendShortestWhole(text, value)) return;
  std::array<char, 32> digits{};
  char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  text.append(digits.data(), end);
}

void AppendField(std::string& line, std::string_view text, std::size_t width) {
  line.append(std::max<std::size_t>(1, width > text.size() ? width - text.size() : 0), ' ');
  line.append(text);
}

bool PositionReadsBackAs(std::string_view text, int scaleDigits, float value) {
  const std::optional<double> number = NumberIn(text);
  if (!number) return false;
  const std::optional<float> position = AsFloat(*number / PowerOfTen(scaleDigits));
  return position && *position == value;
}

SteppedPositions::SteppedPositions(float start, float step, std::int64_t points, int scaleDigits)
    : scaleDigits_(scaleDigits),
      start_(static_cast<double>(start) * PowerOfTen(scaleDigits)),
      step_(static_cast<double>(step) * PowerOfTen(scaleDigits)) {
  decimal_ = stepInDecimals(start, step, points);
  if (!decimal_) {
    // A double read back, divided and rounded, is the float it was made from: its error is
    // far below half a float's last place.
    startText_.clear();
    stepText_.clear();
    AppendShortestDouble(startText_, start_);
    AppendShortestDouble(stepText_, step_);
  }
}

bool SteppedPositions::stepInDecimals(float start, float step, std::int64_t points) {
  std::string shortest;
  AppendShortest(shortest, start);
  const std::optional<Decimal> first = DecimalOf(shortest, scaleDigits_);
  shortest.clear();
  AppendShortest(shortest, step);
  const std::optional<Decimal> each = DecimalOf(shortest, scaleDigits_);
  if (!first || !each) return false;
  const int decimals = std::max(first->decimals, each->decimals);
  const std::optional<std::int64_t> startUnits =
      TimesPowerOfTen(first->units, decimals - first->decimals);
  const std::optional<std::int64_t> stepUnits =
      TimesPowerOfTen(each->units, decimals - each->decimals);
  if (!startUnits || !stepUnits) return false;
  // Every position's units must fit: the start's and (points - 1) steps'.
  const std::uint64_t startSize =
      static_cast<std::uint64_t>(*startUnits < 0 ? -*startUnits : *startUnits);
  const std::uint64_t stepSize =
      static_cast<std::uint64_t>(*stepUnits < 0 ? -*stepUnits : *stepUnits);
  const auto steps = static_cast<std::uint64_t>(std::max<std::int64_t>(points - 1, 0));
  const auto most = static_cast<std::uint64_t>(kMostUnits);
  if (steps > 0 && stepSize > (most - startSize) / steps) return false;

  startText_.clear();
  stepText_.clear();
  AppendDecimal(startText_, *startUnits, decimals);
  AppendDecimal(stepText_, *stepUnits, decimals);
  if (!PositionReadsBackAs(startText_, scaleDigits_, start) ||
      !PositionReadsBackAs(stepText_, scaleDigits_, step)) {
    return false;
  }
  startUnits_ = *startUnits;
  stepUnits_ = *stepUnits;
  decimals_ = decimals;
  return true;
}

void SteppedPositions::append(std::string& text, std::int64_t i) const {
  if (decimal_) {
    AppendDecimal(text, startUnits_ + i * stepUnits_, decimals_);
  } else {
    AppendShortestDouble(text, start_ + static_cast<double>(i) * step_);
  }
}

float SigmaToWrite(float sigma, float intensity) {
  if (sigma >= kLeastKnownSigma) return sigma;
  const float derived = std::sqrt(std::fabs(intensity));
  return derived > 0.0F ? derived : 1.0F;
}

bool PutPointLine(RecordSink& out, const SteppedPositions& positions, std::int64_t i,
                  float intensity, const float* sigma, std::size_t positionColumns,
                  std::size_t valueColumns, std::string& line, std::string& number) {
  if (!std::isfinite(intensity) || (sigma != nullptr && !std::isfinite(*sigma))) return false;
  line.clear();
  number.clear();
  positions.append(number, i);
  AppendField(line, number, positionColumns);
  number.clear();
  AppendShortest(number, intensity);
  AppendField(line, number, valueColumns);
  if (sigma != nullptr) {
    number.clear();
    AppendShortest(number, *sigma);
    AppendField(line, number, valueColumns);
  }
  return out.putRecord(line) == IoOutcome::done;
}

std::optional<SteppedPositions> PositionsToWrite(const PowderPattern& pattern, int scaleDigits) {
  const std::int64_t points = pattern.pointCount;
  if (points < 1 || points > PowderPattern::kCapacity) return std::nullopt;
  const double lastPosition =
      static_cast<double>(pattern.twoThetaStart) +
      static_cast<double>(points - 1) * static_cast<double>(pattern.twoThetaStep);
  if (!std::isfinite(pattern.twoThetaStart) || !std::isfinite(pattern.twoThetaStep) ||
      !AsFloat(lastPosition)) {
    return std::nullopt;
  }
  return SteppedPositions(pattern.twoThetaStart, pattern.twoThetaStep, points, scaleDigits);
}

bool AnySigmaKnown(const PowderPattern& pattern) {
  const auto points = static_cast<std::size_t>(std::max(pattern.pointCount, 0));
  const std::span<const float> sigmas =
      std::span<const float>(pattern.sigmas).first(std::min(points, pattern.sigmas.size()));
  return std::any_of(sigmas.begin(), sigmas.end(), [](float s) { return s >= kLeastKnownSigma; });
}

}  // namespace kavit
