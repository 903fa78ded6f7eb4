#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// The XML scan files of PANalytical diffractometers (XRDML, schema versions 1.x and 2.x): one
// or more measurements, each of one or more scans, whose data points hold the positions of each
// axis (a start and an end, a list, or one common position) and the counts of every step, as
// `intensities` in the older versions and `counts` in the newer. A scan in which the 2-theta
// axis does not move is refused; of several scans the one the session asks for is read.
ConversionStatus ReadXrdml(Session& session);

// An XML document whose elements are an XRDML measurement.
Likeness DetectXrdml(const FileSample& sample);

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kXrdmlFormat{
    .name = "PANalytical xrdml",
    .listText = "PANalytical xrdml",
    .filterDescription = "PANalytical xrdml",
    .filterPattern = "*.xrdml",
    .extensionCode = "XRD",
    .batchId = "xrdml",
    .offeredForOutput = false,
    .detect = DetectXrdml,
    .read = ReadXrdml,
};

}  // namespace kavit
