#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"

namespace kavit {

struct Session;

// The keyword text format of Siemens diffractometers: KEY=value header lines, then, after
// "_COUNTS", the intensities eight to a line.
ConversionStatus ReadSiemensUxd(Session& session);
ConversionStatus WriteSiemensUxd(Session& session);

// Header lines of "_KEY=value" before the counts.
Likeness DetectSiemensUxd(const FileSample& sample);

}  // namespace kavit
