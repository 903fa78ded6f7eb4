#pragma once

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/format_info.h"

namespace kavit {

struct Session;

// Text tables of named columns, as spreadsheets and beamline scripts write them: a line of
// column names, then a row a point, the cells separated by semicolons, commas, tabs or blanks (as
// the names line is). 2-theta and the intensity (and a sigma) are the columns their names tell,
// or those the user chooses; cells of the other columns may hold anything (dates, times). Rows
// with another value in a scan or image column, or whose 2-theta starts again, begin another
// scan.
ConversionStatus ReadColumnTable(Session& session);

// CSV: a line "2theta,intensity" (",sigma" for a scan with sigmas), then a row a point, every
// number as the shortest decimal that reads back as the same single-precision value.
ConversionStatus WriteCsv(Session& session);

// A line of names, one of them telling 2-theta and one the intensity, over rows of as many
// cells whose cells in those columns are numbers.
Likeness DetectColumnTable(const FileSample& sample);
// The names line the CSV writer writes, over rows of numbers.
Likeness DetectCsv(const FileSample& sample);

inline constexpr FormatInfo kColumnTableFormat{
    .name = "Column table",
    .listText = "Column table",
    .filterDescription = "Column table",
    .filterPattern = "*.tsv",
    .extensionCode = "TSV",
    .batchId = "column-table",
    .offeredForOutput = false,
    .detect = DetectColumnTable,
    .read = ReadColumnTable,
};

// Every number as the shortest decimal that reads back; the positions point by point; the sigma
// column only where the scan knows sigmas; no title, wavelengths or count time.
inline constexpr OutputCapacity kCsvKeeps{
    .twoThetaStart = {WrittenNumber::Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .twoThetaStep = {WrittenNumber::Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .twoThetaEachPoint = true,
    .intensities = {WrittenNumber::Form::binary, 0, 1.0, "the shortest decimal that reads back"},
    .sigmas = true,
    .countingSigmas = OutputCapacity::CountingSigmas::besideKnownOnes,
};

inline constexpr FormatInfo kCsvFormat{
    .name = "CSV",
    .listText = "CSV",
    .filterDescription = "CSV",
    .filterPattern = "*.csv",
    .extensionCode = "CSV",
    .batchId = "csv",
    .offeredForOutput = true,
    .detect = DetectCsv,
    .read = ReadColumnTable,
    .write = WriteCsv,
    .capacity = kCsvKeeps,
};

}  // namespace kavit
