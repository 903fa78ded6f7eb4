#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// The measured powder pattern of a CIF file written by the GSAS refinement package or a newer
// refinement program: a few data names of the scan, then one intensity from each row of the
// loop of measured intensities or counts. Scans by time of flight or at a fixed 2-theta are
// refused. Input only: writing answers notAvailable.
ConversionStatus ReadGsasCif(Session& session);

// A CIF with the data names of a measured powder pattern.
Likeness DetectGsasCif(const FileSample& sample);

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kGsasCifFormat{
    .name = "GSAS cif",
    .listText = "GSAS cif",
    .filterDescription = "GSAS cif",
    .filterPattern = "*.cif",
    .extensionCode = "CIF",
    .batchId = "gsas-cif",
    .offeredForOutput = false,
    .detect = DetectGsasCif,
    .read = ReadGsasCif,
};

}  // namespace kavit
