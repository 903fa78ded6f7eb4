#include "formats/support/listed_positions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>
#include <utility>

#include "core/powder_pattern.h"
#include "core/text.h"
#include "formats/support/sample_lines.h"
#include "formats/support/scan_input.h"

namespace kavit {

namespace {

// Beyond this many decimals printing excuses nothing that a hundredth of a step does not.
constexpr std::int32_t kMostDecimals = 15;

constexpr std::array<double, kMostDecimals + 1> kPowersOfTen{
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// What printing alone moves a position off the line through the ends, in units of the last
// decimal: half a unit for the position itself and, where the decimals are those the file
// printed, up to half a unit more for the two ends the line is drawn through (a step of 0.0131303
// degrees printed to three decimals has positions a whole 0.001 off the line through its printed
// ends). Where only the values are known, the decimals they show are at most those printed, and
// half a unit of them already excuses at least the printing. A hair more, so that a deviation of
// exactly that, worked out in double precision, is within it.
double PrintingTolerance(std::int32_t decimals, PrintedDecimals known) {
  const double units = known == PrintedDecimals::asPrinted ? 1.0 : 0.5;
  return units * (1.0 + 1e-9) /
         kPowersOfTen[static_cast<std::size_t>(std::clamp(decimals, 0, kMostDecimals))];
}

// Whether `value` is a decimal of `decimals` places, up to the rounding of its reading.
bool HoldsDecimals(double value, std::int32_t decimals) {
  const double scaled = value * kPowersOfTen[static_cast<std::size_t>(decimals)];
  // The rounding of a double, some parts in 10^16 of the value, must stay well below a unit of
  // the last decimal for the decimal to be told at all.
  const double rounding = std::fabs(scaled) * 1e-14;
  return rounding < 1e-3 && std::fabs(scaled - std::round(scaled)) <= rounding + 1e-9;
}

// A deviation in degrees to two significant digits: "0.000076", "0.012".
std::string DegreesText(double degrees) {
  const int magnitude = degrees > 0.0 ? static_cast<int>(std::floor(std::log10(degrees))) : 0;
  const int precision = std::clamp(1 - magnitude, 0, 20);
  std::array<char, 64> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), degrees,
                                     std::chars_format::fixed, precision);
  if (written.ec != std::errc()) return "?";
  return std::string(digits.data(), written.ptr);
}

}  // namespace

std::int32_t DecimalsPrinted(std::string_view text) {
  text = TrimmedText(text);
  if (text.empty()) return 0;
  const auto exponentLetter = std::find_if(text.begin(), text.end(), [](char c) {
    return c == 'e' || c == 'E' || c == 'd' || c == 'D';
  });
  const auto exponentAt = static_cast<std::size_t>(exponentLetter - text.begin());
  const std::string_view mantissa = text.substr(0, exponentAt);
  const std::size_t point = mantissa.find('.');
  std::int32_t decimals =
      point == std::string_view::npos ? 0 : static_cast<std::int32_t>(mantissa.size() - point - 1);
  if (exponentAt != text.size()) {
    std::string_view exponentText = text.substr(exponentAt + 1);
    if (exponentText.starts_with('+')) exponentText.remove_prefix(1);
    std::int32_t exponent = 0;
    const auto read =
        std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    if (read.ec == std::errc() && read.ptr == exponentText.data() + exponentText.size()) {
      decimals = exponent > 0
                     ? std::max(0, decimals - std::min(exponent, kMostDecimals))
                     : std::min(kMostDecimals, decimals - std::max(exponent, -kMostDecimals));
    }
  }
  return std::clamp(decimals, 0, kMostDecimals);
}

std::int32_t DecimalsShown(std::span<const double> positions) {
  std::int32_t shown = 0;
  for (const double position : positions) {
    while (shown < kMostDecimals && !HoldsDecimals(position, shown)) ++shown;
    if (shown == kMostDecimals) break;
  }
  return shown;
}

PositionsEvenness EvennessOfPositions(std::span<const double> positions,
                                      std::int32_t decimalsPrinted, PrintedDecimals known) {
  PositionsEvenness evenness;
  if (positions.size() < 2) return evenness;
  const double first = positions.front();
  evenness.spacing = (positions.back() - first) / static_cast<double>(positions.size() - 1);
  bool finite = std::isfinite(evenness.spacing);
  for (std::size_t i = 0; finite && i < positions.size(); ++i) {
    const double deviation =
        std::fabs(positions[i] - (first + static_cast<double>(i) * evenness.spacing));
    finite = std::isfinite(deviation);
    evenness.largestDeviation = std::max(evenness.largestDeviation, deviation);
  }
  evenness.tolerance =
      std::max(std::fabs(evenness.spacing) / 100.0, PrintingTolerance(decimalsPrinted, known));
  evenness.even = finite && evenness.largestDeviation <= evenness.tolerance;
  return evenness;
}

std::optional<std::string> DeviationNote(const PositionsEvenness& evenness) {
  // A deviation of just a thousandth of a step, give or take the rounding of doubles, is not
  // worth a word.
  const double thousandth = std::fabs(evenness.spacing) / 1000.0 * (1.0 + 1e-9);
  if (!evenness.even || !(evenness.largestDeviation > thousandth)) {
    return std::nullopt;
  }
  return "the 2-theta positions lie up to " + DegreesText(evenness.largestDeviation) +
         " degrees off a constant step";
}

ListedStep StepOfListedPositions(std::span<const double> positions, std::int32_t decimalsPrinted) {
  ListedStep listed;
  if (positions.empty()) return listed;
  const std::optional<float> first = AsFloat(positions.front());
  const std::optional<float> last = AsFloat(positions.back());
  if (!first || !last) {
    listed.refusal = "A 2-THETA POSITION IS OUT OF RANGE";
    return listed;
  }
  const auto points = static_cast<std::int64_t>(positions.size());
  listed.evenness = EvennessOfPositions(positions, decimalsPrinted, PrintedDecimals::atLeast);
  // Whether every position lies within a thousandth of the step of first + i * step.
  const auto keepTo = [&positions](double step) {
    const double tolerance = std::fabs(step) / 1000.0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const double expected = positions.front() + static_cast<double>(i) * step;
      if (!(std::fabs(positions[i] - expected) <= tolerance)) return false;
    }
    return true;
  };
  // The step as four decimals give it where every point keeps to it, else the mean spacing
  // itself: 0.02626 must not become 0.0263 when the points are listed at 0.02626.
  float step = StepOfPoints(*first, *last, points);
  if (points > 1 && !keepTo(static_cast<double>(step))) {
    step = AsFloat(listed.evenness.spacing).value_or(0.0F);
  }
  // A scan that stands still in 2-theta (a time scan, a rocking curve) has no step to convert.
  if (points > 1 && !(step != 0.0F)) {
    listed.refusal = "THE 2-THETA POSITIONS DO NOT MOVE";
    return listed;
  }
  // Evenness is measured from the line through the first and the last position, not from the
  // single-precision step: its rounding (a few parts in 10^8 of 0.001) grows past a thousandth
  // of a step over tens of thousands of points.
  if (!listed.evenness.even) {
    listed.refusal = kUnevenlyStepped;
    return listed;
  }
  listed.start = *first;
  listed.end = *last;
  listed.step = step;
  if (positions.size() > 1) {
    std::array<char, 32> digits{};  // the shortest form that reads back as the step
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), step);
    listed.notes.push_back(
        "the 2-theta positions are listed point by point: taken as a constant step of " +
        std::string(digits.data(), written.ptr));
  }
  if (std::optional<std::string> strayed = DeviationNote(listed.evenness)) {
    listed.notes.push_back(std::move(*strayed));
  }
  return listed;
}

bool TakeListedPositions(ScanInput& input, std::span<const double> positions,
                         std::int32_t decimalsPrinted) {
  const ListedStep listed = StepOfListedPositions(positions, decimalsPrinted);
  if (!listed.refusal.empty()) return input.refuse(listed.refusal);
  if (positions.empty()) return true;
  PowderPattern& pattern = input.pattern();
  pattern.twoThetaStart = listed.start;
  pattern.twoThetaEnd = listed.end;
  pattern.twoThetaStep = listed.step;
  for (const std::string& note : listed.notes) input.note(note);
  return true;
}

}  // namespace kavit
