#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"

namespace kavit {

struct Session;

// The keyword text format of Siemens diffractometers: KEY=value header lines, then, after
// "_COUNTS", the intensities eight to a line (or separated by blanks or tabs in columns of any
// width), or, after "_2THETACOUNTS" or "_2THETACPS", a 2-theta and its intensity on each line.
// Of a file of several ranges the first is read.
ConversionStatus ReadSiemensUxd(Session& session);
ConversionStatus WriteSiemensUxd(Session& session);

// Header lines of "_KEY=value" before the counts.
Likeness DetectSiemensUxd(const FileSample& sample);

}  // namespace kavit
