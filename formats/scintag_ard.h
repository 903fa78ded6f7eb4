#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// The fixed-column text format of Scintag diffractometers: a title, the scan range with the
// counting time and wavelength, the date and time of the scan, then one record per point with
// its rate and the uncertainty of that rate, both per minute. Read only: asked to write, it
// answers "not available".
ConversionStatus ReadScintagArd(Session& session);

// A scan record and date and time records in the header, then a record of numbers per point.
Likeness DetectScintagArd(const FileSample& sample);

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kScintagArdFormat{
    .name = "Scintag ard",
    .listText = "Scintag ard",
    .filterDescription = "Scintag Files",
    .filterPattern = "*.ard",
    .extensionCode = "ARD",
    .batchId = "ard",
    .offeredForOutput = true,
    .detect = DetectScintagArd,
    .read = ReadScintagArd,
};

}  // namespace kavit
