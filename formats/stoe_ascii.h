#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// The text export of Stoe diffractometer scans: a report in which the words "Title",
// "Wavelength", "Range 1" and "Intensities" introduce the values; only the first range of a scan
// is read. Input only: writing answers notAvailable.
ConversionStatus ReadStoeAscii(Session& session);

// The range block ("Range 1") and the intensity block after it.
Likeness DetectStoeAscii(const FileSample& sample);

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kStoeAsciiFormat{
    .name = "Stoe ascii",
    .listText = "Stoe ascii",
    .filterDescription = "Stoe Ascii",
    .filterPattern = "*.asc",
    .extensionCode = "ASC",
    .batchId = "stoe-ascii",
    .offeredForOutput = false,
    .detect = DetectStoeAscii,
    .read = ReadStoeAscii,
};

}  // namespace kavit
