#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// Rigaku RASX files: zip archives holding, for each scan, a profile "DataN/ProfileN.txt" of
// tab-separated 2-theta, intensity and attenuator factor, and its measurement conditions
// "DataN/MesurementConditionsN.xml" (so spelt by the instruments). A file of several profiles is
// read one scan at a time (the session's scanNumber), in the order of their numbers.
ConversionStatus ReadRigakuRasx(Session& session);

// A zip archive that holds a scan's profile or measurement conditions.
Likeness DetectRigakuRasx(const FileSample& sample);

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kRigakuRasxFormat{
    .name = "Rigaku rasx",
    .listText = "Rigaku rasx",
    .filterDescription = "Rigaku rasx",
    .filterPattern = "*.rasx",
    .extensionCode = "RAS",
    .batchId = "rasx",
    .offeredForOutput = false,
    .detect = DetectRigakuRasx,
    .read = ReadRigakuRasx,
};

}  // namespace kavit
