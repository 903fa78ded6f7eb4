#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/format_info.h"

namespace kavit {

// Every format the program knows, in the order of the main dialog's lists: entry i is
// FormatIndex i + 1, and entry 0 is the blank one. Everything that lists formats derives
// from this one table.
std::span<const FormatInfo> FormatRegistry();

// The entry of a 1-based index; the index must lie within the registry.
const FormatInfo& FormatAt(FormatIndex index);

// The two lists of formats the program offers: the input list shows every entry of the
// registry, in its order; the output list the entries offered for output, in the registry's
// order (the classic writers first, then the formats written beside them). Row 1 of each is the
// blank entry.
enum class FormatList { input, output };

// The formats a list shows: row r shows the (r - 1)th.
std::span<const FormatIndex> ListFormats(FormatList list);

// How many rows the input list and the output list show.
std::int32_t InputFormatCount();
std::int32_t OutputFormatCount();

// The format a row of a list shows; a row outside the list is given back as it is (0: nothing
// selected).
FormatIndex FormatAtRow(FormatList list, std::int32_t row);
// The row of a list that shows a format: 1 (the blank row) for a format the list does not show,
// and a value below the first real format as it is.
std::int32_t RowOfFormat(FormatList list, FormatIndex format);

// The format of a list whose extension code matches three characters (letters compared without
// regard to case); 1 when none matches. Where two formats share a code, the first wins.
FormatIndex ExtensionToFormat(std::string_view extension, FormatList list);

// Every file-name pattern of the formats read ("*.uxd"), each once, in the input list's order:
// each format's own, followed by the further names its files go by where the name tells no
// format and the content gives them to it ("*.xy", "*.gda").
std::vector<std::string_view> ReadablePatterns();

// The format of a list with this batch id.
std::optional<FormatIndex> FormatByBatchId(std::string_view id, FormatList list);

// What the input of a session that its reader refused looks like (ContentLooksLike on the input
// still open, from memory or from its file), for the format chosen: a RefusalExplainer.
std::optional<std::string> ExplainRefusal(const Session& session);

// Runs the reader or writer of a format; a format without one answers "not available". A
// refusal is explained by what the content looks like where it tells (ExplainRefusal).
ConversionStatus ReadFormat(FormatIndex format, Session& session);
ConversionStatus WriteFormat(FormatIndex format, Session& session);

}  // namespace kavit
