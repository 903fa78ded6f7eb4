#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/layout_parser.h"
#include "core/record_io.h"
#include "core/record_items.h"

namespace kavit {

class FixedLayout;
// One record of reals in a fixed layout of real fields (see FixedLayout::writeReals).
IoOutcome WriteRealsInFixedColumns(const FixedLayout& layout, RecordSink& sink,
                                   std::span<const float> values);

// A fixed-column record layout such as "(2X, F7.3, ',', F10.3)" or "(8F8.0)", parsed once and
// then used for any number of reads and writes. The items and their rules are those of
// Fortran formatted I/O: Iw, Iw.m, Fw.d, Aw, A, nX, quoted literals, '/', repeat counts on items
// and on parenthesised groups, and reversion to the last top-level group when values remain.
class RecordFormat {
 public:
  // One edit descriptor of a parsed layout.
  using Item = LayoutItem;

  // Parses a layout; a malformed layout is a programming error in a codec and throws
  // std::invalid_argument. Use parse() for layouts that come from outside.
  explicit RecordFormat(std::string_view layout);
  static std::optional<RecordFormat> parse(std::string_view layout, std::string* error = nullptr);
  // The same layout read and written by walking its items alone, never by the shortcuts of fixed
  // columns or whole-line texts: what those are checked against.
  static RecordFormat WalkOnly(std::string_view layout);

  IoOutcome write(RecordSink& sink, std::span<const WriteItem> values) const;
  IoOutcome write(RecordSink& sink, std::initializer_list<WriteItem> values) const {
    return write(sink, std::span<const WriteItem>(values.begin(), values.size()));
  }
  // One record of single-precision reals, as the points of a scan are written: the same
  // record as write() makes of them, without an item for each value on the way.
  IoOutcome writeReals(RecordSink& sink, std::span<const float> reals) const {
    if (realFields_ != 0 && reals.size() <= realFields_) {
      return WriteRealsInFixedColumns(*fixed_, sink, reals);
    }
    return writeRealsAsItems(sink, reals);
  }
  IoOutcome writeReals(RecordSink& sink, std::initializer_list<float> values) const {
    return writeReals(sink, std::span<const float>(values.begin(), values.size()));
  }
  IoOutcome read(RecordSource& source, std::span<const ReadItem> values) const;
  IoOutcome read(RecordSource& source, std::initializer_list<ReadItem> values) const {
    return read(source, std::span<const ReadItem>(values.begin(), values.size()));
  }

  // A fixed-length text in memory, written or read as a file of exactly one record.
  IoOutcome writeText(std::span<char> text, std::initializer_list<WriteItem> values) const {
    MemoryRecordSink sink(text);
    return write(sink, values);
  }
  IoOutcome readText(std::string_view text, std::initializer_list<ReadItem> values) const {
    MemoryRecordSource source(text);
    return read(source, values);
  }

  const std::vector<Item>& items() const { return items_; }

 private:
  RecordFormat() = default;
  IoOutcome writeRealsAsItems(RecordSink& sink, std::span<const float> values) const;
  std::vector<Item> items_;
  int reversionStart_ = 0;  // where processing starts again when values remain
  // The same items in fixed columns, when they have them; shared by the copies of a layout.
  std::shared_ptr<const FixedLayout> fixed_;
  // How many reals writeReals puts straight into fixed_'s columns: all its fields when they are
  // all real fields, else none.
  std::size_t realFields_ = 0;
  // The columns a read of one record takes, the groups written out: fixed_, or for a layout
  // with groups such as "(7(I8, 1X), I8)" the items of its groups repeated in place.
  std::shared_ptr<const FixedLayout> fixedRead_;
  // How a read goes when it can go otherwise than by the walk: in fixedRead_'s columns (a layout
  // without a text field), or as a whole line taken as one text (a layout of a single Aw, as
  // the keyword readers and titles read every line).
  enum class ReadPath : std::uint8_t { walk, fixedColumns, lineText };
  ReadPath readPath_ = ReadPath::walk;
};

}  // namespace kavit
