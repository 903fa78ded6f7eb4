/*
 * Works out a scan's point count from its range and step, testing the result as a double against
 * both bounds before it becomes an integer.
 */
#include "formats/scan_range_count.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/powder_pattern.h"

namespace kavit {

ConversionStatus PointsInRange(float start, float end, float step, std::int32_t maxPoints,
                               std::int32_t& count) {
  if (step == 0.0F) return ConversionStatus::conversionError;  // never divide by zero
  const double points =
      (static_cast<double>(end) - static_cast<double>(start)) / static_cast<double>(step) + 1.0;
  if (!std::isfinite(points)) return ConversionStatus::conversionError;
  // The fraction is dropped, not rounded: 0 to 1 with step 0.3 gives 4.33, hence 4 points.
  const double whole = std::trunc(points);
  const std::int32_t limit = std::min(maxPoints, PowderPattern::kCapacity);
  if (whole > static_cast<double>(limit)) return ConversionStatus::tooManyPoints;
  if (whole < static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return ConversionStatus::conversionError;
  }
  count = static_cast<std::int32_t>(whole);
  return ConversionStatus::success;
}

}  // namespace kavit
