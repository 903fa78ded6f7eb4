#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "formats/catalog/format_registry.h"

namespace kavit::fuzz {

// Converts the bytes as an input file of the given format, the way a conversion does, all in
// memory: the input channel reads the bytes and the codec reads them with the questions it asks
// answered from plain values. A successful read is then floored, its parameters' texts are
// built and it is written with every writer. Aborts, naming the breach, when the read ends in
// no defined status, stores a point past maxPoints, names a line beyond the file for a read
// error, holds more points than maxPoints, or a writer answers with a status writers never give.
// The format is named by its batch id in the registry.
void FuzzReader(std::span<const std::uint8_t> bytes, std::string_view formatId);

// The same for bytes that hold `lines` lines: a read error may name none beyond them.
void FuzzReader(std::string_view bytes, std::int32_t lines, std::string_view formatId);

// The lines a text file holds: an error line can name none beyond them. A binary file's blocks
// count as its lines.
std::int32_t LinesIn(std::string_view bytes);

// One member of a zipped scan file that a harness's input carries: its name in the archive, and
// what it holds when the input carries no part for it (none: the archive has no such member).
struct ZipMemberSlot {
  std::string_view name;
  std::optional<std::string_view> fallback;
};

// What separates the members' parts in an input.
inline constexpr std::string_view kMemberMarker = "\n=== member ===\n";

// Converts the parts of the bytes between member markers as the members of a zipped scan file
// of the given format, the nth part the nth member (parts beyond the members are dropped):
// they are stored, uncompressed, in a zip archive in memory, which is read as FuzzReader reads
// its bytes. So the fuzzer works on the members' text, which the archive's checksums and
// lengths would otherwise keep it from changing. A read error may name any line of the parts.
void FuzzZippedMembers(std::span<const std::uint8_t> bytes, std::string_view formatId,
                       std::span<const ZipMemberSlot> members);

// The record engine: the first line of the bytes is a layout, the rest are records read with
// it and then written back with the values read.
void FuzzRecordFormat(std::span<const std::uint8_t> bytes);

// The lines of the bytes read free-format into a mix of whole numbers, reals and texts.
void FuzzFreeFormatRead(std::span<const std::uint8_t> bytes);

}  // namespace kavit::fuzz
