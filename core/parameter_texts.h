#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/powder_pattern.h"

namespace kavit {

// The numbers of a scan just read, as the dataset parameters dialog and the batch converter's
// report show them: each written with its layout, leading blanks and all, no trailing blanks;
// the title without its trailing blanks.
struct ParametersTexts {
  std::string title;
  std::string twoThetaStart;
  std::string twoThetaEnd;
  std::string twoThetaStep;
  std::string pointCount;
  std::string wavelength1;
  std::string wavelength2;
  std::string intensityRatio;
};

struct ScanNumbers {
  std::string_view title;
  float twoThetaStart = 0;
  float twoThetaEnd = 0;
  float twoThetaStep = 0;
  std::int32_t pointCount = 0;
  float wavelength1 = 0;
  float wavelength2 = 0;
  float intensityRatio = 0;
};

ParametersTexts ParametersTextsOf(const ScanNumbers& numbers);
// The same for a pattern just read.
ParametersTexts ParametersTextsOf(const PowderPattern& pattern);

// The count line of a conversion that succeeded: "(2X, I5, ' Data converted')".
std::string ConvertedCountLine(std::int32_t pointCount);

}  // namespace kavit
