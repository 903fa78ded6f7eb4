#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// The MDI asc keyword text format: header lines marked by keywords (title, X-ray tube, 2-theta
// range, step and number of points), a "DATA" line, then one whole-number count per line.
// Read only: asked to write, it answers "not available".
ConversionStatus ReadMdiAsc(Session& session);

// Keyword lines ("IDEN=", "XBEG", "NPTS", ...) ended by "DATA".
Likeness DetectMdiAsc(const FileSample& sample);

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kMdiAscFormat{
    .name = "MDI asc",
    .listText = "MDI asc",
    .filterDescription = "MDI asc",
    .filterPattern = "*.asc",
    .extensionCode = "ASC",
    .batchId = "mdi-asc",
    .offeredForOutput = false,
    .detect = DetectMdiAsc,
    .read = ReadMdiAsc,
};

}  // namespace kavit
