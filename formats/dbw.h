#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// The DBW data format: one header line with the 2-theta start, step and end and a title, then
// the intensities as whole numbers eight to a line, each line labelled with the 2-theta of its
// last slot. The format holds no wavelengths; reading asks for them.
ConversionStatus ReadDbw(Session& session);
ConversionStatus WriteDbw(Session& session);

// A header line of start, step and end, then lines of counts.
Likeness DetectDbw(const FileSample& sample);

// "(3F8.3, 2X, A50)" for start, step, end and title; whole counts "(I7, 7I8)", truncated.
inline constexpr OutputCapacity kDbwKeeps{
    .twoThetaStart = {WrittenNumber::Form::rounded, 3, 1.0, "F8.3"},
    .twoThetaStep = {WrittenNumber::Form::rounded, 3, 1.0, "F8.3"},
    .intensities = {WrittenNumber::Form::truncated, 0, 1.0, "I7 and I8"},
    .titleWidth = 50,
};

// The format's entry in the registry: its names, its extension, its reader and writer.
inline constexpr FormatInfo kDbwFormat{
    .name = "DBW",
    .listText = "DBW",
    .filterDescription = "DBW",
    .filterPattern = "*.dbw",
    .extensionCode = "DBW",
    .batchId = "dbw",
    .offeredForOutput = true,
    .detect = DetectDbw,
    .read = ReadDbw,
    .write = WriteDbw,
    .capacity = kDbwKeeps,
};

}  // namespace kavit
