#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/format_table.h"

namespace kavit::fuzz {

// Row numbers of the format table, as the harnesses name their reader.
namespace format {
inline constexpr FormatIndex asciiXy = 2;
inline constexpr FormatIndex gsas = 3;
inline constexpr FormatIndex stoeRaw = 4;
inline constexpr FormatIndex siemensUxd = 5;
inline constexpr FormatIndex scintagArd = 6;
inline constexpr FormatIndex dbw = 7;
inline constexpr FormatIndex mdiAsc = 8;
inline constexpr FormatIndex mdiMdi = 9;
inline constexpr FormatIndex gsasCif = 10;
inline constexpr FormatIndex stoeAscii = 11;
inline constexpr FormatIndex philipsUdf = 12;
}  // namespace format

// Converts the bytes as an input file of the given format, the way the program does: the bytes
// are written to a file, the input channel is opened on it and the codec reads it with the
// questions it asks answered by the in-memory toolkit. A successful read is then shown, floored
// and written with every writer. Aborts, naming the breach, when the read ends in no defined
// status, stores a point past maxPoints, holds more points than maxPoints, or a writer answers
// with a status writers never give.
void FuzzReader(std::span<const std::uint8_t> bytes, FormatIndex format);

// The record engine: the first line of the bytes is a layout, the rest are records read with
// it and then written back with the values read.
void FuzzRecordFormat(std::span<const std::uint8_t> bytes);

// The lines of the bytes read free-format into a mix of whole numbers, reals and texts.
void FuzzFreeFormatRead(std::span<const std::uint8_t> bytes);

}  // namespace kavit::fuzz
