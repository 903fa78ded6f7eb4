#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"

namespace kavit {

struct Session;

// The keyword text format of Philips diffractometers: "Key, value" header lines, then, after the
// "RawScan" line, the counts as whole numbers eight to a line. Input only: writing answers
// notAvailable.
ConversionStatus ReadPhilipsUdf(Session& session);

// Header lines of "Key,value,/" before the line "RawScan".
Likeness DetectPhilipsUdf(const FileSample& sample);

}  // namespace kavit
