#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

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

// "_START=" F7.3, "_STEPSIZE=" F7.4, "_STEPCOUNT=" I5, counts "(8F8.0)"; the sample name up to
// its first run of three blanks; "_WL1", "_WL2", "_WLRATIO" and "_STEPTIME".
inline constexpr OutputCapacity kSiemensUxdKeeps{
    .twoThetaStart = {WrittenNumber::Form::rounded, 3, 1.0, "F7.3"},
    .twoThetaStep = {WrittenNumber::Form::rounded, 4, 1.0, "F7.4"},
    .intensities = {WrittenNumber::Form::rounded, 0, 1.0, "F8.0"},
    .titleWidth = 60,
    .titleEndsAtThreeBlanks = true,
    .wavelengths = true,
    .intensityRatio = true,
    .countTime = true,
    .mostPoints = 99999,
    .pointCountField = "_STEPCOUNT, I5",
};

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kSiemensUxdFormat{
    .name = "Siemens uxd",
    .listText = "Siemans uxd",
    .filterDescription = "Siemans uxd",
    .filterPattern = "*.uxd",
    .extensionCode = "UXD",
    .batchId = "uxd",
    .offeredForOutput = true,
    .detect = DetectSiemensUxd,
    .read = ReadSiemensUxd,
    .write = WriteSiemensUxd,
    .capacity = kSiemensUxdKeeps,
};

}  // namespace kavit
