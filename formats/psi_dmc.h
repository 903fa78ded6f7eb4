#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// PSI DMC and HRPT data files (.dat): a title line, a line of free text that may state the
// wavelength, a line that starts with the 2-theta start, step and end, then the intensities and
// the sigmas, ten to a line in eight-column fields; text lines may follow.
ConversionStatus ReadPsiDmc(Session& session);

// Two lines of text, start, step and end, then the two blocks of numbers: likely.
Likeness DetectPsiDmc(const FileSample& sample);

inline constexpr FormatInfo kPsiDmcFormat{
    .name = "PSI DMC",
    .listText = "PSI DMC/HRPT dat",
    .filterDescription = "PSI DMC/HRPT dat",
    .filterPattern = "*.dat",
    .extensionCode = "DAT",
    .batchId = "psi-dmc",
    .offeredForOutput = false,
    .detect = DetectPsiDmc,
    .read = ReadPsiDmc,
};

}  // namespace kavit
