#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// Fit2D chi files, the profiles an area-detector image is integrated into: a title line, the x
// axis's label, the y axis's label, a line with the point count (and, for several curves, their
// count), then a line a point: x and the intensity (of the first curve), in E format. Read when
// the x axis is 2-theta in degrees; a profile over Q, a radius or an azimuth is refused, saying
// which.
ConversionStatus ReadFit2dChi(Session& session);

// Three lines of text, a line of one or two whole numbers, then lines of numbers.
Likeness DetectFit2dChi(const FileSample& sample);

inline constexpr FormatInfo kFit2dChiFormat{
    .name = "Fit2D chi",
    .listText = "Fit2D chi",
    .filterDescription = "Fit2D chi",
    .filterPattern = "*.chi",
    .extensionCode = "CHI",
    .batchId = "chi",
    .offeredForOutput = false,
    .detect = DetectFit2dChi,
    .read = ReadFit2dChi,
};

}  // namespace kavit
