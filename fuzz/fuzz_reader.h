#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/format_registry.h"

namespace kavit::fuzz {

// Converts the bytes as an input file of the given format, the way the program does: the bytes
// are written to a file, the input channel is opened on it and the codec reads it with the
// questions it asks answered by the in-memory toolkit. A successful read is then shown, floored
// and written with every writer. Aborts, naming the breach, when the read ends in no defined
// status, stores a point past maxPoints, holds more points than maxPoints, or a writer answers
// with a status writers never give.
// The format is named by its batch id in the registry.
void FuzzReader(std::span<const std::uint8_t> bytes, std::string_view formatId);

// The record engine: the first line of the bytes is a layout, the rest are records read with
// it and then written back with the values read.
void FuzzRecordFormat(std::span<const std::uint8_t> bytes);

// The lines of the bytes read free-format into a mix of whole numbers, reals and texts.
void FuzzFreeFormatRead(std::span<const std::uint8_t> bytes);

}  // namespace kavit::fuzz
