#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// Philips RD files of the older Philips lab diffractometers: binary, little-endian, signed
// "V3RD" (the data from byte 250) or "V5RD" (from byte 810). The header holds alpha1 and alpha2
// and the step, start and end as doubles, the sample's name; then one 16-bit word a point,
// square-root packed: the count is the word squared over 100, rounded down.
ConversionStatus ReadPhilipsRd(Session& session);

// The signature V3RD or V5RD.
Likeness DetectPhilipsRd(const FileSample& sample);

inline constexpr FormatInfo kPhilipsRdFormat{
    .name = "Philips rd",
    .listText = "Philips rd",
    .filterDescription = "Philips rd",
    .filterPattern = "*.rd",
    .extensionCode = "RD ",
    .batchId = "philips-rd",
    .offeredForOutput = false,
    .detect = DetectPhilipsRd,
    .read = ReadPhilipsRd,
};

}  // namespace kavit
