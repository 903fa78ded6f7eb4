#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/field_writer.h"
#include "core/layout_parser.h"
#include "core/layout_walk.h"
#include "core/record_io.h"
#include "core/record_items.h"

namespace kavit {

// A layout without groups, record ends or a bare A, such as "(2X, F7.3, ',', F10.3)" or
// "(8I8)": every field stands in columns known once the layout is parsed. Its records are made
// from one prepared record (the literals in place, blanks elsewhere) with each value written
// straight into its columns, and read column by column, instead of walking the items for every
// record. What it does is exactly what the walk does with the same items, reversion to the start
// included; the walk stays for every other layout.
class FixedLayout {
 public:
  // The longest record made this way, in a buffer on the stack.
  static constexpr std::size_t kMaxColumns = 256;

  // The fixed columns of a parsed layout, or nothing when the walk has to place its items.
  static std::optional<FixedLayout> Of(const std::vector<LayoutItem>& items,
                                       std::size_t reversionStart);

  IoOutcome write(RecordSink& sink, std::span<const WriteItem> values) const;

  // Whether one record holds every value of a read: more values run on into further records,
  // which the walk reads.
  // Whether the layout reads at all: a text field is read only by the walk.
  bool readsNumbersOnly() const { return numbersOnly_; }
  bool readsAtOnce(std::span<const ReadItem> values) const {
    std::size_t count = 0;
    for (const ReadItem& v : values) count += v.count();
    return count <= fields_.size();
  }
  // The next record of the source and its values, for a read that readsAtOnce; nothing, with
  // no record taken, for any other read. Out of line, so that the walk it stands beside keeps
  // its registers.
  std::optional<IoOutcome> readRecord(RecordSource& source, std::span<const ReadItem> values) const;
  // The values of one record, for a read that readsAtOnce.
  IoOutcome read(std::string_view record, std::span<const ReadItem> values) const;

 private:
  struct Field {
    LayoutItem::Kind kind;
    int width;
    int digits;
    std::size_t column;
    std::size_t gap;            // columns skipped or literal between the last field and this one
    std::size_t recordBefore;   // how long the record is when the values end before this field
    RealFieldWriter writeReal;  // for a real field
  };

  // The i-th value of an item (0 for a single value) into a field's columns at `at`.
  static IoOutcome put(const Field& field, const WriteItem& v, std::size_t i, char* at,
                       bool refuse);
  // One record's values from the cursor into a record made from blank_, and how long it is.
  IoOutcome fill(char* record, ValueCursor<WriteItem>& cursor, bool refuse,
                 std::size_t& length) const;
  // The values of one record into one run of targets, each field straight into its target.
  template <class Target>
  IoOutcome readRun(std::string_view record, std::span<Target> targets) const;

  std::vector<Field> fields_;  // one per value, repeats counted out
  std::string blank_;          // a whole pass's record: the literals, blanks elsewhere
  bool numbersOnly_ = true;    // no text field: a text is read only by the walk
};

}  // namespace kavit
