#pragma once

#include "core/clock.h"
#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/fixed_text.h"

namespace kavit {

struct Session;

// The binary scan file of Stoe diffractometers: 512-byte blocks of little-endian fields, four
// header blocks followed by the counts, 128 int32 (or 256 int16) to a block. The file is
// closed and opened again by name from inputPath or outputPath.
ConversionStatus ReadStoeRaw(Session& session);
ConversionStatus WriteStoeRaw(Session& session);

// The moment of writing as the file header records it, e.g. " 5-MAR- 3 09:07 ".
FixedText<16> StoeRawDateStamp(const LocalDateTime& moment);

// The "RAW_" signature of a binary header.
Likeness DetectStoeRaw(const FileSample& sample);

}  // namespace kavit
