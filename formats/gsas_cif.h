#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"

namespace kavit {

struct Session;

// The measured powder pattern of a CIF file written by the GSAS refinement package: a few data
// names of the scan taken from fixed columns, then one intensity from the start of each row of
// the intensity loop. Input only: writing answers notAvailable.
ConversionStatus ReadGsasCif(Session& session);

// A CIF with the data names of a measured powder pattern.
Likeness DetectGsasCif(const FileSample& sample);

}  // namespace kavit
