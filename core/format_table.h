#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/conversion_status.h"

namespace kavit {

struct Session;

// A codec reads (mode 1) or writes (mode 2) the pattern and reports through its status.
using Codec = void (*)(Session& session, CodecMode mode, ConversionStatus& status);

// The 1-based index into the format table; 1 is the blank entry (no format), 0 none chosen.
using FormatIndex = std::int32_t;

struct FormatRow {
  std::string_view listText;           // text of the entry in the main dialog's lists
  std::string_view filterDescription;  // file-dialog filter
  std::string_view filterPattern;
  std::string_view batchId;            // the batch converter's name for the format
};

inline constexpr std::int32_t kInputFormatCount = 12;
inline constexpr std::int32_t kOutputFormatCount = 7;

// Rows 1 to 12; the input list shows all of them, the output list rows 1 to 7.
inline constexpr std::array<FormatRow, kInputFormatCount> kFormatTable{{
    {"", "All Files", "*.*", ""},
    {"Ascii x-y", "Ascii .dat", "*.dat", "ascii-xy"},
    {"GSAS cw data", "GSAS cw data", "*.gsa", "gsas"},
    {"Stoe raw", "Stoe raw", "*.raw", "stoe-raw"},
    {"Siemans uxd", "Siemans uxd", "*.uxd", "uxd"},
    {"Scintag ard", "Scintag Files", "*.ard", "ard"},
    {"DBW", "DBW", "*.dbw", "dbw"},
    {"MDI asc", "MDI asc", "*.asc", "mdi-asc"},
    {"MDI mdi", "MDI mdi", "*.mdi", "mdi"},
    {"GSAS cif", "GSAS cif", "*.cif", "gsas-cif"},
    {"Stoe ascii", "Stoe Ascii", "*.asc", "stoe-ascii"},
    {"Phillips udf", "Phillips udf", "*.udf", "udf"},
}};

// Three characters per row from row 1; rows 8 and 11 share "ASC", and the first match wins.
inline constexpr std::string_view kExtensionCodes = "   DATGSARAWUXDARDDBWASCMDICIFASCUDF";

inline const FormatRow& formatRow(FormatIndex index) {
  return kFormatTable.at(static_cast<std::size_t>(index - 1));
}

// The format whose extension code matches three characters (letters compared without regard
// to case), searching rows 2 up to rowCount; 1 when none matches.
FormatIndex ExtensionToFormat(std::string_view extension, std::int32_t rowCount);

// The three characters after the first full stop of a file name (with no full stop, its first
// three), blank-padded: what the format preselection compares with the extension codes.
std::string ExtensionOf(std::string_view fileName);

// The part of a path after its last separator; the whole path when it has none.
std::string_view FileNamePart(std::string_view path);

}  // namespace kavit
