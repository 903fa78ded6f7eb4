/*
 * Converts the system time to local calendar fields, dropping seconds.
 */
#include "core/clock.h"

#include <ctime>

namespace kavit {

LocalDateTime SystemClock::now() const {
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return {};
  // tm_year 103 with tm_mon 0 becomes year 2003, month 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

}  // namespace kavit
