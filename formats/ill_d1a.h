#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// ILL D1A/D2B and LLB 3T2 data files (.dat): a title line (which may state the wavelength), a
// line of whole numbers with the 2-theta step in columns 17-24, the start 2-theta in columns 1-8
// of the third line, a line of monitors, then points ten to a line, each a two-column count of
// the detectors summed into it and a six-column intensity, up to a line whose first value is
// -1000. The last line of points may hold fewer than ten.
ConversionStatus ReadIllD1a(Session& session);

// The header lines, then lines of ten (I2, I6) points up to the -1000 line: likely.
Likeness DetectIllD1a(const FileSample& sample);

inline constexpr FormatInfo kIllD1aFormat{
    .name = "ILL D1A",
    .listText = "ILL D1A/D2B dat",
    .filterDescription = "ILL D1A/D2B dat",
    .filterPattern = "*.dat",
    .extensionCode = "DAT",
    .batchId = "ill-d1a",
    .offeredForOutput = false,
    .detect = DetectIllD1a,
    .read = ReadIllD1a,
};

}  // namespace kavit
