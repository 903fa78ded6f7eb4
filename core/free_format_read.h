#pragma once

#include <initializer_list>
#include <span>

#include "core/record_io.h"
#include "core/record_items.h"

namespace kavit {

// Reads values separated by blanks, tabs or commas, without fixed columns: null values and
// r*v / r* repeats, a slash ending the read, quoted or bare texts, and continuation into the
// next record when a record ends before all items have values.
IoOutcome FreeFormatRead(RecordSource& source, std::span<const ReadItem> values);
inline IoOutcome FreeFormatRead(RecordSource& source, std::initializer_list<ReadItem> values) {
  return FreeFormatRead(source, std::span<const ReadItem>(values.begin(), values.size()));
}

}  // namespace kavit
