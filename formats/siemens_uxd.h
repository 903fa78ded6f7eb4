#pragma once

#include "core/conversion_status.h"

namespace kavit {

struct Session;

// The keyword text format of Siemens diffractometers: KEY=value header lines, then, after
// "_COUNTS", the intensities eight to a line.
void SiemensUxdCodec(Session& session, CodecMode mode, ConversionStatus& status);

}  // namespace kavit
