#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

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

// Every number of the scan as the shortest decimal that reads back as the same single-precision
// value; the positions point by point (in centidegrees), the start and the step on the BANK line.
// Each point has an esd; alpha1 alone as a comment line; the title line (A80) holds any title.
inline constexpr OutputCapacity kGsasFxyeKeeps{
    .twoThetaStart = {WrittenNumber::Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .twoThetaStep = {WrittenNumber::Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .twoThetaEachPoint = true,
    .intensities = {WrittenNumber::Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .sigmas = true,
    .countingSigmas = OutputCapacity::CountingSigmas::always,
    .titleWidth = 60,
    .wavelengths = true,
    .alpha1Only = true,
};

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kGsasFxyeFormat{
    .name = "GSAS fxye",
    .listText = "GSAS fxye",
    .filterDescription = "GSAS fxye",
    .filterPattern = "*.fxye",
    .extensionCode = "FXY",
    .batchId = "fxye",
    .offeredForOutput = true,
    .detect = DetectGsasFxye,
    .read = ReadGsasFxye,
    .write = WriteGsasFxye,
    .capacity = kGsasFxyeKeeps,
};

}  // namespace kavit
