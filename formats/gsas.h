#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// GSAS powder data for a constant-wavelength scan with a constant 2-theta step: a title line, a
// BANK line with the point and record counts and the start and step in centidegrees, and data
// records of 80 columns holding intensities, alone or paired with their esds.
ConversionStatus ReadGsas(Session& session);
ConversionStatus WriteGsas(Session& session);

// A BANK line of constant 2-theta steps among the first lines after the title.
Likeness DetectGsas(const FileSample& sample);

// Start and step in centidegrees on the BANK line (2F10.5), intensity and esd pairs
// "(5(F8.0, F8.2))", the title after three blanks (A60).
inline constexpr OutputCapacity kGsasKeeps{
    .twoThetaStart = {WrittenNumber::Form::rounded, 5, 100.0, "F10.5 centidegrees"},
    .twoThetaStep = {WrittenNumber::Form::rounded, 5, 100.0, "F10.5 centidegrees"},
    .intensities = {WrittenNumber::Form::rounded, 0, 1.0, "F8.0"},
    .sigmas = true,
    .titleWidth = 60,
};

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kGsasFormat{
    .name = "GSAS cw data",
    .listText = "GSAS cw data",
    .filterDescription = "GSAS cw data",
    .filterPattern = "*.gsa",
    .extensionCode = "GSA",
    .batchId = "gsas",
    .offeredForOutput = true,
    .detect = DetectGsas,
    .read = ReadGsas,
    .write = WriteGsas,
    .capacity = kGsasKeeps,
};

}  // namespace kavit
