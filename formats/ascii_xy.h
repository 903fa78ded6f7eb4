#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// Plain x-y text files: one scan point per line, 2-theta, intensity and optionally its sigma,
// separated by commas (or by blanks or tabs, in columns of any width). The file carries no
// wavelengths, counting time or fixed header, so the reader asks for them; the writer asks whether
// to write a title line and a sigma column.
ConversionStatus ReadAsciiXy(Session& session);
ConversionStatus WriteAsciiXy(Session& session);

// Lines of two or three numbers after at most a few header lines.
Likeness DetectAsciiXy(const FileSample& sample);

// "(2X, F7.3, ',', F10.3[, ',', F10.3])" for each point; the title line (A60) and the sigma
// column are the user's choice when the file is written, not limits of the format.
inline constexpr OutputCapacity kAsciiXyKeeps{
    .twoThetaStart = {WrittenNumber::Form::rounded, 3, 1.0, "F7.3"},
    .twoThetaStep = {WrittenNumber::Form::rounded, 3, 1.0, "F7.3"},
    .twoThetaEachPoint = true,
    .intensities = {WrittenNumber::Form::rounded, 3, 1.0, "F10.3"},
    .sigmas = true,
    .titleWidth = 60,
};

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kAsciiXyFormat{
    .name = "Ascii x-y",
    .listText = "Ascii x-y",
    .filterDescription = "Ascii .dat",
    .filterPattern = "*.dat",
    .extensionCode = "DAT",
    .batchId = "ascii-xy",
    .offeredForOutput = true,
    .detect = DetectAsciiXy,
    .read = ReadAsciiXy,
    .write = WriteAsciiXy,
    .capacity = kAsciiXyKeeps,
};

}  // namespace kavit
