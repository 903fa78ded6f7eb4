#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"

namespace kavit {

struct Session;

// GSAS powder data for a constant-wavelength scan with a constant 2-theta step: a title line, a
// BANK line with the point and record counts and the start and step in centidegrees, and data
// records of 80 columns holding intensities, alone or paired with their esds.
ConversionStatus ReadGsas(Session& session);
ConversionStatus WriteGsas(Session& session);

// A BANK line of constant 2-theta steps among the first lines after the title.
Likeness DetectGsas(const FileSample& sample);

}  // namespace kavit
