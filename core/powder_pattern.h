#pragma once

#include <array>
#include <cstdint>

#include "core/fixed_text.h"

namespace kavit {

// The one data set of a run: the limits and diagnostics of a reading, and one constant-step
// 2-theta scan. Reals are IEEE single precision and counts 32-bit, as the file
// formats hold them. Fields that a reader does not set keep the previous conversion's values.
struct PowderPattern {
  static constexpr std::int32_t kCapacity = 100000;

  // Limits and diagnostics.
  std::int32_t maxPoints = 0;
  std::int32_t errorLine = 0;

  // The scan.
  float wavelength1 = 0;
  float wavelength2 = 0;
  float intensityRatio = 0;
  FixedText<60> title;
  float twoThetaStart = 0;
  float twoThetaEnd = 0;
  float twoThetaStep = 0;
  float countTime = 0;
  std::int32_t pointCount = 0;
  std::array<float, kCapacity> intensities{};
  std::array<float, kCapacity> sigmas{};  // below 0.001: none known
};

}  // namespace kavit
