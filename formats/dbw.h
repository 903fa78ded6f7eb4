#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"

namespace kavit {

struct Session;

// The DBW data format: one header line with the 2-theta start, step and end and a title, then
// the intensities as whole numbers eight to a line, each line labelled with the 2-theta of its
// last slot. The format holds no wavelengths; reading asks for them.
ConversionStatus ReadDbw(Session& session);
ConversionStatus WriteDbw(Session& session);

// A header line of start, step and end, then lines of counts.
Likeness DetectDbw(const FileSample& sample);

}  // namespace kavit
