#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/format_info.h"

namespace kavit {

// Every format the program knows, in the order of the main dialog's lists: entry i is
// FormatIndex i + 1, and entry 0 is the blank one. Everything that lists formats derives
// from this one table.
std::span<const FormatInfo> FormatRegistry();

// The entry of a 1-based index; the index must lie within the registry.
const FormatInfo& FormatAt(FormatIndex index);

// How many formats the input list and the output list show (from the first entry on).
std::int32_t InputFormatCount();
std::int32_t OutputFormatCount();

// The format whose extension code matches three characters (letters compared without regard
// to case), searching from the first real format up to rowCount; 1 when none matches. Where two
// formats share a code, the first wins.
FormatIndex ExtensionToFormat(std::string_view extension, std::int32_t rowCount);

// The format with this batch id among the first rowCount entries.
std::optional<FormatIndex> FormatByBatchId(std::string_view id, std::int32_t rowCount);

// Runs the reader or writer of a format; a format without one answers "not available".
ConversionStatus ReadFormat(FormatIndex format, Session& session);
ConversionStatus WriteFormat(FormatIndex format, Session& session);

}  // namespace kavit
