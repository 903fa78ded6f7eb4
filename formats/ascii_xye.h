#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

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

// As FXYE, in degrees; the sigma column only where the scan knows sigmas; alpha1 alone on the
// first line; no title.
inline constexpr OutputCapacity kAsciiXyeKeeps{
    .twoThetaStart = {WrittenNumber::Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .twoThetaStep = {WrittenNumber::Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .twoThetaEachPoint = true,
    .intensities = {WrittenNumber::Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .sigmas = true,
    .countingSigmas = OutputCapacity::CountingSigmas::besideKnownOnes,
    .wavelengths = true,
    .alpha1Only = true,
};

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kAsciiXyeFormat{
    .name = "Ascii xye",
    .listText = "Ascii xye",
    .filterDescription = "Ascii xye",
    .filterPattern = "*.xye",
    .extensionCode = "XYE",
    .batchId = "xye",
    .offeredForOutput = true,
    .detect = DetectAsciiXye,
    .read = ReadAsciiXye,
    .write = WriteAsciiXye,
    .capacity = kAsciiXyeKeeps,
};

}  // namespace kavit
