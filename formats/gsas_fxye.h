#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"

namespace kavit {

struct Session;

// GSAS FXYE powder data of a constant-wavelength scan: a title line, comment lines ('#', where
// a wavelength may stand in free text), a BANK line of constant steps (CONS) whose records are
// FXYE (2-theta in centidegrees, intensity, esd, blank-separated, one point a line) or FXY (no
// esd). A file of several banks holds several scans.
ConversionStatus ReadGsasFxye(Session& session);
ConversionStatus WriteGsasFxye(Session& session);

// A BANK line naming FXYE or FXY records of constant steps among the first lines after the
// title.
Likeness DetectGsasFxye(const FileSample& sample);

}  // namespace kavit
