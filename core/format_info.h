#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/conversion_status.h"
#include "core/file_sample.h"
#include "core/output_capacity.h"

namespace kavit {

struct Session;

// A reader fills the session's pattern from its input channel; a writer writes the pattern to
// its output channel. Each reports what happened.
using ReadFunction = ConversionStatus (*)(Session& session);
using WriteFunction = ConversionStatus (*)(Session& session);

// The 1-based index of a format in the registry: 1 is the blank entry, 0 none chosen yet.
using FormatIndex = std::int32_t;

// Below this index no format is chosen: nothing selected (0) or the blank entry (1).
inline constexpr FormatIndex kFirstRealFormat = 2;

// Everything the program knows of one file format: each codec declares its own, beside its
// reader and writer, and the registry lists them.
struct FormatInfo {
  std::string_view name{};      // the format's name, as the batch converter's help gives it
  std::string_view listText{};  // text of the entry in the main dialog's lists
  std::string_view filterDescription{};  // file-dialog filter
  std::string_view filterPattern{};      // "*.gsa"
  std::string_view extensionCode{};      // three upper-case characters the preselection matches
  std::string_view batchId{};            // the batch converter's name for the format
  bool offeredForOutput = false;         // listed in the output list
  DetectFunction detect = nullptr;       // how likely a file's content is of this format
  ReadFunction read = nullptr;           // null: cannot be read
  WriteFunction write = nullptr;         // null: cannot be written ("not yet available")
  OutputCapacity capacity{};             // what the writer keeps of a scan
};

// The three characters after the first full stop of a file name (with no full stop, its first
// three), blank-padded: what the format preselection compares with the extension codes.
std::string ExtensionOf(std::string_view fileName);

// The part of a path after its last separator; the whole path when it has none.
std::string_view FileNamePart(std::string_view path);

}  // namespace kavit
