#pragma once

#include <cstdint>

#include "core/conversion_status.h"

namespace kavit {

// The number of points of a scan that a file describes only by its 2-theta range and step:
// (end - start) / step + 1, worked out in double precision from the single-precision fields
// and truncated toward zero. An end below the start gives a count of 0 or less, which is kept.
//
// The count is converted to an integer only when it is finite and in range:
// - success: `count` holds the count;
// - tooManyPoints: the count is above maxPoints (or above the pattern's capacity);
// - conversionError: the range describes no scan at all: a zero step, a quotient that is not a
//   finite number, or a count below the smallest 32-bit integer.
// `count` is left unchanged unless the result is success.
ConversionStatus PointsInRange(float start, float end, float step, std::int32_t maxPoints,
                               std::int32_t& count);

}  // namespace kavit
