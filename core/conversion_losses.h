#pragma once

#include <string>
#include <vector>

#include "core/format_info.h"
#include "core/powder_pattern.h"

namespace kavit {

// One thing of a scan that its output file will not hold as the pattern does.
struct ConversionLoss {
  enum class Kind {
    points,          // more points than the format can count: the write is refused
    sigmas,          // no column for them
    countingSigmas,  // points without one get counting statistics in the sigma column
    intensities,     // fractions rounded or cut off
    twoTheta,        // digits beyond the field's decimals
    title,           // cut to the field, or not written at all
    wavelengths,     // no field for them
    alpha2,          // alpha1 is kept, alpha2 is not
    intensityRatio,  // the wavelengths are kept, their ratio is not
    countTime,       // no field for it
  };
  Kind kind;
  std::string text;  // one line, as the notes show it
};

// What writing the pattern as read in the target format loses, worked out from the target's
// OutputCapacity, in the order of the kinds above. Nothing for a format without a writer.
std::vector<ConversionLoss> ConversionLosses(const PowderPattern& pattern,
                                             const FormatInfo& target);

}  // namespace kavit
