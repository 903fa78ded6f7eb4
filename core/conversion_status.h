#pragma once

#include <cstdint>

namespace kavit {

// What a codec reports to the driver. No codec sets 1; writers set only 0, 2 and 5.
enum class ConversionStatus : std::int32_t {
  success = 0,
  conversionError = 2,  // a record could not be read or written
  tooManyPoints = 3,    // more points than maxPoints
  unexpectedEnd = 4,    // the file ended before the data were complete
  notAvailable = 5,     // the codec cannot handle this file or mode
  notThisFormat = 6,    // the file is of another format (or another layout) than the one chosen
  inputTooLarge = 7,    // the input ran past the most bytes a scan file can need
};

}  // namespace kavit
