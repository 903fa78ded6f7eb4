#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"

namespace kavit {

struct Session;

// x-y-e text files: one point a line, 2-theta in degrees, the intensity and, where known, its
// sigma, separated by blanks or tabs. Lines before the data that start with a word are comments
// (the first of them the title); a number standing alone among them is the wavelength, as
// powder-solution programs write it.
ConversionStatus ReadAsciiXye(Session& session);
ConversionStatus WriteAsciiXye(Session& session);

// Lines of two or three blank-separated numbers after at most a few header lines.
Likeness DetectAsciiXye(const FileSample& sample);

}  // namespace kavit
