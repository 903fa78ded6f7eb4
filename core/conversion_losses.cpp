#include "core/conversion_losses.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

namespace kavit {

namespace {

using Form = WrittenNumber::Form;

constexpr float kLeastSigma = 0.001F;  // a smaller sigma means that none is known
constexpr std::string_view kThreeBlanks = "   ";

template <typename Real>
std::string Shortest(Real value) {
  char digits[32];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  return std::string(digits, end);
}

std::string Whole(std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  return std::string(digits, end);
}

// A value as its field holds it: what a reader gets back in single precision, and the number
// the field's digits stand for, in the pattern's units.
struct Written {
  float value;
  double digits;
};

// Nothing when the value is no finite number or the field could not hold it (the write itself
// refuses those).
std::optional<Written> AsWritten(float value, const WrittenNumber& number) {
  if (!std::isfinite(value)) return std::nullopt;
  switch (number.form) {
    case Form::none:
      return std::nullopt;
    case Form::binary:
      return Written{value, static_cast<double>(value)};
    case Form::truncated: {
      const float whole = std::trunc(value);
      return Written{whole, static_cast<double>(whole)};
    }
    case Form::rounded:
      break;
  }
  // The field holds the scaled single-precision value, rounded to its decimals.
  const double product = static_cast<double>(value) * number.scale;
  if (!(std::fabs(product) <= static_cast<double>(std::numeric_limits<float>::max()))) {
    return std::nullopt;
  }
  const auto scaled = static_cast<float>(product);
  char text[64];
  const auto written = std::to_chars(std::begin(text), std::end(text), static_cast<double>(scaled),
                                     std::chars_format::fixed, number.decimals);
  if (written.ec != std::errc()) return std::nullopt;
  float read = 0;
  double digits = 0;
  if (std::from_chars(text, written.ptr, read).ec != std::errc() ||
      std::from_chars(text, written.ptr, digits).ec != std::errc()) {
    return std::nullopt;
  }
  return Written{static_cast<float>(static_cast<double>(read) / number.scale),
                 digits / number.scale};
}

// Counts are mostly whole numbers: a whole number that single precision holds exactly is held
// as it is by every field (scaled by one) that holds it at all, with no text to write and read.
constexpr float kExactWhole = 16777216.0F;  // 2^24: every whole number up to it is exact

bool KeptWhole(float value, const WrittenNumber& number) {
  return number.scale == 1.0 && std::fabs(value) <= kExactWhole && std::trunc(value) == value;
}

// Whether every value is a whole number of at most 2^24, as the counts of most scans are: a
// field that holds whole numbers unscaled keeps them all. One pass without a branch, which the
// compiler turns into vector instructions: it runs over every point of every conversion. Below
// 2^23 adding 2^23 leaves no bit below the units, so that a value with a fraction comes back
// from adding and taking away 2^23 as another number; from 2^23 on every single-precision
// number is whole. A NaN fails every comparison.
bool AllKeptWhole(std::span<const float> values, const WrittenNumber& number) {
  if (number.scale != 1.0) return false;
  constexpr float kUnitsLast = 8388608.0F;  // 2^23
  std::int32_t fractions = 0;
  for (const float value : values) {
    const float magnitude = std::fabs(value);
    const float rounded = (magnitude + kUnitsLast) - kUnitsLast;
    const auto small = static_cast<std::int32_t>(magnitude <= kExactWhole);
    const auto whole = static_cast<std::int32_t>(magnitude >= kUnitsLast) |
                       static_cast<std::int32_t>(rounded == magnitude);
    fractions |= (small & whole) ^ 1;
  }
  return fractions == 0;
}

bool Changes(float value, const WrittenNumber& number) {
  if (KeptWhole(value, number)) return false;
  const std::optional<Written> back = AsWritten(value, number);
  return back.has_value() && back->value != value;
}

// The values of the points the pattern holds.
std::span<const float> Held(const PowderPattern& pattern,
                            const std::array<float, PowderPattern::kCapacity>& values) {
  const auto points =
      static_cast<std::size_t>(std::clamp(pattern.pointCount, 0, PowderPattern::kCapacity));
  return std::span<const float>(values).first(points);
}

// "rounded to whole numbers", "rounded to 3 decimals", "truncated to whole numbers".
std::string Precision(const WrittenNumber& number) {
  const bool truncated = number.form == Form::truncated;
  std::string text = truncated ? "truncated to " : "rounded to ";
  if (truncated || number.decimals == 0) return text + "whole numbers";
  return text + Whole(number.decimals) + (number.decimals == 1 ? " decimal" : " decimals");
}

class LossList {
 public:
  LossList(const PowderPattern& pattern, const FormatInfo& target)
      : pattern_(pattern), capacity_(target.capacity), format_(target.name) {}

  std::vector<ConversionLoss> take() {
    points();
    sigmas();
    countingSigmas();
    intensities();
    twoTheta();
    title();
    wavelengths();
    countTime();
    return std::move(losses_);
  }

 private:
  void add(ConversionLoss::Kind kind, std::string what, std::string why) {
    losses_.push_back({kind, what + ": " + std::string(format_) + " " + why});
  }

  void points() {
    if (capacity_.mostPoints <= 0 || pattern_.pointCount <= capacity_.mostPoints) return;
    add(ConversionLoss::Kind::points,
        "the scan's " + Whole(pattern_.pointCount) + " points are too many",
        "holds at most " + Whole(capacity_.mostPoints) + " (" +
            std::string(capacity_.pointCountField) + ")");
  }

  void sigmas() {
    if (capacity_.sigmas) return;
    const auto known = Held(pattern_, pattern_.sigmas);
    if (std::none_of(known.begin(), known.end(), [](float s) { return s >= kLeastSigma; })) return;
    add(ConversionLoss::Kind::sigmas, "the sigmas are not written", "has no column for them");
  }

  // The sigma column of a format that has one for every point, or of a scan that knows some:
  // what stands there for a point whose sigma is not known.
  void countingSigmas() {
    using CountingSigmas = OutputCapacity::CountingSigmas;
    if (capacity_.countingSigmas == CountingSigmas::never) return;
    const auto known = Held(pattern_, pattern_.sigmas);
    const auto unknown = static_cast<std::size_t>(
        std::count_if(known.begin(), known.end(), [](float s) { return !(s >= kLeastSigma); }));
    if (unknown == 0) return;
    if (capacity_.countingSigmas == CountingSigmas::besideKnownOnes && unknown == known.size()) {
      return;  // no column at all
    }
    add(ConversionLoss::Kind::countingSigmas,
        Whole(static_cast<std::int64_t>(unknown)) +
            (unknown == 1 ? " point has no sigma" : " points have no sigma"),
        "writes the square root of the intensity in its place (1 where that is 0)");
  }

  void intensities() {
    const WrittenNumber& field = capacity_.intensities;
    const auto values = Held(pattern_, pattern_.intensities);
    if (AllKeptWhole(values, field)) return;
    const auto changed =
        std::count_if(values.begin(), values.end(), [&](float v) { return Changes(v, field); });
    if (changed == 0) return;
    add(ConversionLoss::Kind::intensities,
        Whole(changed) + (changed == 1 ? " intensity is " : " intensities are ") + Precision(field),
        "writes each as " + std::string(field.layout));
  }

  void twoTheta() {
    if (capacity_.twoThetaEachPoint) {
      // Every position follows from the start and the step: it keeps its digits when they do.
      if (!Changes(pattern_.twoThetaStart, capacity_.twoThetaStart) &&
          !Changes(pattern_.twoThetaStep, capacity_.twoThetaStep)) {
        return;
      }
      add(ConversionLoss::Kind::twoTheta,
          "the 2-theta positions are " + Precision(capacity_.twoThetaStep),
          "writes each as " + std::string(capacity_.twoThetaStep.layout));
      return;
    }
    angle("start", pattern_.twoThetaStart, capacity_.twoThetaStart);
    angle("step", pattern_.twoThetaStep, capacity_.twoThetaStep);
  }

  void angle(std::string_view name, float value, const WrittenNumber& field) {
    const std::optional<Written> back = AsWritten(value, field);
    if (!back || back->value == value) return;
    add(ConversionLoss::Kind::twoTheta,
        "the 2-theta " + std::string(name) + " " + Shortest(value) + " is written as " +
            Shortest(back->digits),
        "writes it as " + std::string(field.layout));
  }

  void title() {
    const std::string_view title = pattern_.title.trimmed();
    if (title.empty()) return;
    if (capacity_.titleWidth == 0 && !capacity_.titleEndsAtThreeBlanks) {
      add(ConversionLoss::Kind::title, "the title is not written", "has no field for it");
      return;
    }
    if (capacity_.titleEndsAtThreeBlanks) {
      // A title that starts with three blanks is written whole.
      const std::size_t run = title.find(kThreeBlanks);
      if (run != std::string_view::npos && run > 0) {
        add(ConversionLoss::Kind::title, "the title is cut at its first three blanks",
            "ends it there");
        return;
      }
    }
    const auto width = static_cast<std::size_t>(capacity_.titleWidth);
    if (capacity_.titleWidth > 0 && title.size() > width) {
      add(ConversionLoss::Kind::title,
          "the title is cut to " + Whole(capacity_.titleWidth) + " characters",
          "writes it as A" + Whole(capacity_.titleWidth));
    }
  }

  void wavelengths() {
    if (!capacity_.wavelengths) {
      if (pattern_.wavelength1 == 0.0F && pattern_.wavelength2 == 0.0F) return;
      add(ConversionLoss::Kind::wavelengths, "the wavelengths are not written",
          "has no field for them");
      return;
    }
    if (capacity_.alpha1Only && pattern_.wavelength2 != 0.0F) {
      add(ConversionLoss::Kind::alpha2,
          "the alpha2 wavelength " + Shortest(pattern_.wavelength2) + " is not written",
          "has no field for it");
    }
    if (capacity_.intensityRatio || pattern_.intensityRatio == 0.0F) return;
    add(ConversionLoss::Kind::intensityRatio,
        "the intensity ratio alpha2/alpha1 " + Shortest(pattern_.intensityRatio) +
            " is not written",
        "has no field for it");
  }

  void countTime() {
    if (capacity_.countTime || pattern_.countTime == 0.0F) return;
    add(ConversionLoss::Kind::countTime, "the count time is not written", "has no field for it");
  }

  const PowderPattern& pattern_;
  const OutputCapacity& capacity_;
  std::string_view format_;
  std::vector<ConversionLoss> losses_;
};

}  // namespace

std::vector<ConversionLoss> ConversionLosses(const PowderPattern& pattern,
                                             const FormatInfo& target) {
  if (target.write == nullptr) return {};
  return LossList(pattern, target).take();
}

}  // namespace kavit
