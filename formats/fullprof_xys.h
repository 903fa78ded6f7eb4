#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// FullProf x-y-sigma files: x, the intensity and its sigma, blank-separated, a point a line.
// Either the first line starts with XYDATA (the title after it) and five header lines follow
// ('#' lines not counted among them), an INTER line giving factors for x and y, or comment lines
// that start with '!' or '#' come first. Read when x is 2-theta; a file whose x runs past 180
// (a time of flight in microseconds) is refused, saying so.
ConversionStatus ReadFullprofXys(Session& session);

// A first line that starts with XYDATA and lines of three numbers after the header.
Likeness DetectFullprofXys(const FileSample& sample);

inline constexpr FormatInfo kFullprofXysFormat{
    .name = "FullProf xys",
    .listText = "FullProf xys",
    .filterDescription = "FullProf xys",
    .filterPattern = "*.xys",
    .extensionCode = "XYS",
    .batchId = "fullprof-xys",
    .offeredForOutput = false,
    .detect = DetectFullprofXys,
    .read = ReadFullprofXys,
};

}  // namespace kavit
