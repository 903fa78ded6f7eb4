#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// The keyword text format of Philips diffractometers: "Key, value" header lines, then, after the
// "RawScan" line, the counts as whole numbers eight to a line. Input only: writing answers
// notAvailable.
ConversionStatus ReadPhilipsUdf(Session& session);

// Header lines of "Key,value,/" before the line "RawScan".
Likeness DetectPhilipsUdf(const FileSample& sample);

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kPhilipsUdfFormat{
    .name = "Philips udf",
    .listText = "Phillips udf",
    .filterDescription = "Phillips udf",
    .filterPattern = "*.udf",
    .extensionCode = "UDF",
    .batchId = "udf",
    .offeredForOutput = false,
    .detect = DetectPhilipsUdf,
    .read = ReadPhilipsUdf,
};

}  // namespace kavit
