/*
 * Turns a parsed layout into a table of fields with fixed columns and a prepared blank record,
 * then reads or writes whole records from them. Of builds both in one pass, or returns nothing
 * when columns cannot be fixed beforehand. Writing copies the blank record, puts each value at its
 * field's column and passes on a length that depends on how many values there were.
 */
#include "core/fixed_layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kavit {

std::optional<FixedLayout> FixedLayout::Of(const std::vector<LayoutItem>& items,
                                           std::size_t reversionStart) {
  // Further records restart at the first field, so a layout that reverts to a later item cannot be
  // held here.
  if (reversionStart != 0) return std::nullopt;
  FixedLayout layout;
  std::size_t column = 0;
  // The furthest column written so far (skipped columns count only before a field), and the
  // end of the last field.
  std::size_t written = 0;
  std::size_t fieldEnd = 0;
  for (const LayoutItem& item : items) {
    switch (item.kind) {
      case LayoutItem::Kind::integer:
      case LayoutItem::Kind::real:
      case LayoutItem::Kind::text:
        if (item.width <= 0) return std::nullopt;  // a bare A is as wide as its text
        if (item.kind == LayoutItem::Kind::text) layout.numbersOnly_ = false;
        if (item.kind != LayoutItem::Kind::real) layout.realsOnly_ = false;
        for (int r = 0; r < item.repeat; ++r) {
          const auto width = static_cast<std::size_t>(item.width);
          if (column + width > kMaxColumns) return std::nullopt;
          // For (2X, F7.3, ',', F10.3) the fields get columns 2 and 10, gaps 2 and 1, and
          // recordBefore 0 and 10: a record with one value still ends with the comma.
          layout.fields_.push_back({item.kind, item.width, item.digits, column, column - fieldEnd,
                                    written, RealFieldWriterFor(item.width, item.digits)});
          column += width;
          written = column;
          fieldEnd = column;
        }
        break;
      case LayoutItem::Kind::skip:
        column += static_cast<std::size_t>(item.width);
        if (column > kMaxColumns) return std::nullopt;
        break;
      case LayoutItem::Kind::literal:
        if (column + item.literal.size() > kMaxColumns) return std::nullopt;
        // The column never lies before the end of blank_, so this only lengthens it, blanking the
        // fields and skips in between.
        layout.blank_.resize(column + item.literal.size(), ' ');
        std::copy(item.literal.begin(), item.literal.end(),
                  layout.blank_.begin() + static_cast<std::ptrdiff_t>(column));
        column += item.literal.size();
        written = column;
        break;
      default:  // groups and record ends: the walk places what follows them
        return std::nullopt;
    }
  }
  // A layout without a value takes none on a new record either: the walk says so.
  if (layout.fields_.empty()) return std::nullopt;
  layout.blankLength_ = written;
  // A length of 20 gives 32 copied columns. kMaxColumns is itself a multiple of the block, so the
  // rounded length still fits the local buffer.
  layout.blankCopied_ = (written + kCopyBlock - 1) / kCopyBlock * kCopyBlock;
  layout.blank_.resize(layout.blankCopied_, ' ');
  return layout;
}

std::optional<IoOutcome> FixedLayout::readRecord(RecordSource& source,
                                                 std::span<const ReadItem> values) const {
  // Text fields are not tested for here, and read would take them as reals, so readsNumbersOnly
  // has to be asked first.
  if (!readsAtOnce(values)) return std::nullopt;
  std::string_view record;
  if (const IoOutcome o = source.nextRecord(record); o != IoOutcome::done) return o;
  return read(record, values);
}

IoOutcome FixedLayout::writeReals(RecordSink& sink, std::span<const float> values) const {
  std::array<char, kMaxColumns> local;
  char* room = nullptr;
  char* const record = startRecord(sink, local.data(), room);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const Field& field = fields_[k];
    char* const at = record + field.column;
    // A float widens to double exactly, so it passes the single-precision test in PutUsualReal. A
    // refused overflow returns before endRecord, so the record is not passed on.
    if (!field.writeReal(at, values[k], field.width, field.digits) && !Overflow(field, at, sink)) {
      return IoOutcome::conversionError;
    }
  }
  return endRecord(sink, room, record, values.size());
}

}  // namespace kavit
