#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// The binary scan files of Bruker diffractometers, little-endian throughout, in four versions:
// "RAW " (one 156-byte header, then float32 counts), "RAW2" (a file header and ranges with
// headers of their stated length), "RAW1.01" (a file header, ranges with a supplementary header)
// and "RAW4.00" (a chain of typed records, then ranges with nested records and counts of a
// stated size). The file is read whole from the input channel; one range is read, the one the
// session asks for. Read only.
ConversionStatus ReadBrukerRaw(Session& session);

// The signature of one of the four versions, followed by binary fields.
Likeness DetectBrukerRaw(const FileSample& sample);

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kBrukerRawFormat{
    .name = "Bruker raw",
    .listText = "Bruker raw",
    .filterDescription = "Bruker raw",
    .filterPattern = "*.raw",
    .extensionCode = "RAW",
    .batchId = "bruker-raw",
    .offeredForOutput = false,
    .detect = DetectBrukerRaw,
    .read = ReadBrukerRaw,
};

}  // namespace kavit
