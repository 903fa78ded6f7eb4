#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// RIET7 (LHPM) data files of ILL diffractometers (.dat): three lines of text (the title, which
// may state the wavelength, run numbers, the title again), a line that starts with the point
// count, a line of 2-theta start, step and end, then the intensities and the sigmas, ten to a
// line in eight-column fields.
ConversionStatus ReadRiet7(Session& session);

// Three lines of text, a count that the range on the fifth line agrees with, then the two
// blocks of numbers: likely.
Likeness DetectRiet7(const FileSample& sample);

inline constexpr FormatInfo kRiet7Format{
    .name = "RIET7",
    .listText = "RIET7 dat",
    .filterDescription = "RIET7 dat",
    .filterPattern = "*.dat",
    .extensionCode = "DAT",
    .batchId = "riet7",
    .offeredForOutput = false,
    .detect = DetectRiet7,
    .read = ReadRiet7,
};

}  // namespace kavit
