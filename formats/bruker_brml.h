#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// The scan files of Bruker's later diffractometer software (BRML): a zip archive of XML members,
// one `ExperimentN/RawDataM.xml` for each scan. A scan's points are the `Datum` rows of its data
// route, comma-separated numbers whose columns the route's data views name: the 2-theta column
// among the scan axes, the detector's counts (the absorber factor already applied to them), the
// measured time. The 2-theta of the rows are the start and increment the scan information
// states for its axis where every row follows them, else are taken as listed. A scan in which
// 2-theta does not move is refused; of several scans the one the session asks for is read.
// Without a wavelength in the file, reading asks for it.
ConversionStatus ReadBrukerBrml(Session& session);

// A zip archive whose members are named as an experiment's.
Likeness DetectBrukerBrml(const FileSample& sample);

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kBrukerBrmlFormat{
    .name = "Bruker brml",
    .listText = "Bruker brml",
    .filterDescription = "Bruker brml",
    .filterPattern = "*.brml",
    .extensionCode = "BRM",
    .batchId = "brml",
    .offeredForOutput = false,
    .detect = DetectBrukerBrml,
    .read = ReadBrukerBrml,
};

}  // namespace kavit
