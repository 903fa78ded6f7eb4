#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// The MDI mdi text format: a title line, seven header values separated by blanks or commas,
// then the counts as whole numbers, eight to a line in columns of eight (or separated by tabs
// or blanks, any number to a line). Read only: asked to write, it answers "not available".
ConversionStatus ReadMdiMdi(Session& session);

// A title, seven header values with the tube's element among them, then counts eight to a line.
Likeness DetectMdiMdi(const FileSample& sample);

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kMdiMdiFormat{
    .name = "MDI mdi",
    .listText = "MDI mdi",
    .filterDescription = "MDI mdi",
    .filterPattern = "*.mdi",
    .extensionCode = "MDI",
    .batchId = "mdi",
    .offeredForOutput = false,
    .detect = DetectMdiMdi,
    .read = ReadMdiMdi,
};

}  // namespace kavit
