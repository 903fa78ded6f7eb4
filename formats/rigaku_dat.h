#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// Rigaku RINT text files (.dat): `*KEY = value` header lines, the first `*TYPE = Raw`; each scan
// between `*BEGIN` and `*END` states `*START`, `*STEP` (and `*STOP`), then `*COUNT = N` and the
// N counts, separated by commas and blanks, four to a line; `*EOF` ends the file. Several scans,
// one read (the session's scan number). The wavelengths are `*WAVE_LENGTH1` and `2`, else asked.
ConversionStatus ReadRigakuDat(Session& session);

// `*KEY = value` lines from the first line on, a `*TYPE` line first: certain.
Likeness DetectRigakuDat(const FileSample& sample);

inline constexpr FormatInfo kRigakuDatFormat{
    .name = "Rigaku dat",
    .listText = "Rigaku RINT dat",
    .filterDescription = "Rigaku RINT dat",
    .filterPattern = "*.dat",
    .extensionCode = "DAT",
    .batchId = "rigaku-dat",
    .offeredForOutput = false,
    .detect = DetectRigakuDat,
    .read = ReadRigakuDat,
};

}  // namespace kavit
