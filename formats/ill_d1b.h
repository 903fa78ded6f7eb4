#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// ILL D1B/D20 data files (.dat): three lines of text (the second: date, user, sample), a line of
// fixed columns with the monitor in 1-13, the start 2-theta in 24-31 and the step in 77-85, a
// line that starts with the point count in columns 1-4, then the points ten to a line, each a
// two-column cell count and an eight-column intensity, and a -1000 line.
ConversionStatus ReadIllD1b(Session& session);

// The fixed-column header, then lines of ten (I2, F8) points: likely.
Likeness DetectIllD1b(const FileSample& sample);

inline constexpr FormatInfo kIllD1bFormat{
    .name = "ILL D1B",
    .listText = "ILL D1B/D20 dat",
    .filterDescription = "ILL D1B/D20 dat",
    .filterPattern = "*.dat",
    .extensionCode = "DAT",
    .batchId = "ill-d1b",
    .offeredForOutput = false,
    .detect = DetectIllD1b,
    .read = ReadIllD1b,
};

}  // namespace kavit
