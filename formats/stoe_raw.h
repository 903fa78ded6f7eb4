#pragma once

#include "core/clock.h"
#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/fixed_text.h"
#include "core/format_info.h"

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

// Binary reals for the angles, wavelengths and count time; counts as 32-bit integers; the
// title in a field of 72; the point count read back is the 16-bit one.
inline constexpr OutputCapacity kStoeRawKeeps{
    .twoThetaStart = {WrittenNumber::Form::binary, 0, 1.0, "a 32-bit real"},
    .twoThetaStep = {WrittenNumber::Form::binary, 0, 1.0, "a 32-bit real"},
    .intensities = {WrittenNumber::Form::truncated, 0, 1.0, "32-bit integers"},
    .titleWidth = 60,
    .wavelengths = true,
    .countTime = true,
    .mostPoints = 32767,
    .pointCountField = "a 16-bit point count",
};

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kStoeRawFormat{
    .name = "Stoe raw",
    .listText = "Stoe raw",
    .filterDescription = "Stoe raw",
    .filterPattern = "*.raw",
    .extensionCode = "RAW",
    .batchId = "stoe-raw",
    .offeredForOutput = true,
    .detect = DetectStoeRaw,
    .read = ReadStoeRaw,
    .write = WriteStoeRaw,
    .capacity = kStoeRawKeeps,
};

}  // namespace kavit
