#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/field_reader.h"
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
  // How many reals writeReals takes: every field of a layout of real fields only, else none.
  std::size_t realFields() const { return realsOnly_ ? fields_.size() : 0; }
  // One record of at most realFields() reals.
  IoOutcome writeReals(RecordSink& sink, std::span<const float> values) const;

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
                       const RecordSink& sink);
  // One record's values from the cursor into a record made from blank_, and how many there were.
  IoOutcome fill(char* record, ValueCursor<WriteItem>& cursor, const RecordSink& sink,
                 std::size_t& values) const;
  // A record made from blank_: in the sink's room when it has one (`room` then points to it),
  // else in `local`, kMaxColumns long.
  char* startRecord(RecordSink& sink, char* local, char*& room) const;
  // Passes on a record that holds its first `values` values: up to the next field, or whole.
  IoOutcome endRecord(RecordSink& sink, char* room, const char* record, std::size_t values) const;
  // A number that does not fit its field: asterisks for a reader (true), or a refusal from a
  // data file (false).
  static bool Overflow(const Field& field, char* at, const RecordSink& sink);
  // The values of one record into one run of targets, each field straight into its target.
  template <class Target>
  IoOutcome readRun(std::string_view record, std::span<Target> targets) const;

  std::vector<Field> fields_;  // one per value, repeats counted out
  // A whole pass's record: the literals, blanks elsewhere; blankLength_ long, and blanks after
  // it up to blankCopied_, a whole number of copy blocks.
  static constexpr std::size_t kCopyBlock = 16;
  std::string blank_;
  std::size_t blankLength_ = 0;
  std::size_t blankCopied_ = 0;
  bool numbersOnly_ = true;  // no text field: a text is read only by the walk
  bool realsOnly_ = true;    // every field an F (or E, D, G) field
};

// The fields of a record read one after the other, as the walk takes them: a comma inside a
// numeric field ends it early and the next field starts after the comma; columns past the end
// of the record read as blanks.
class FieldTexts {
 public:
  explicit FieldTexts(std::string_view record) : record_(record) { findComma(); }

  std::string_view next(std::size_t gap, std::size_t width) {
    column_ = std::min(column_ + gap, record_.size());
    const std::string_view text = record_.substr(column_, width);
    if (comma_ < column_) findComma();
    if (comma_ >= column_ + text.size()) {
      column_ = std::min(column_ + width, record_.size());
      return text;
    }
    const std::size_t before = comma_ - column_;
    column_ = comma_ + 1;
    return text.substr(0, before);
  }

 private:
  // The first comma at or after the column; the record's length when there is none.
  void findComma() {
    const void* at = column_ < record_.size()
                         ? std::memchr(record_.data() + column_, ',', record_.size() - column_)
                         : nullptr;
    comma_ = at == nullptr
                 ? record_.size()
                 : static_cast<std::size_t>(static_cast<const char*>(at) - record_.data());
  }

  std::string_view record_;
  std::size_t column_ = 0;
  std::size_t comma_ = 0;
};

// A record's fields, inline: they run for every record written. A record is made straight in
// the sink's output when it has room for it.
inline IoOutcome FixedLayout::write(RecordSink& sink, std::span<const WriteItem> values) const {
  std::array<char, kMaxColumns> local;
  // The usual write of a point: single values, no more than the fields, one record.
  if (values.size() <= fields_.size()) {
    char* room = nullptr;
    char* const record = startRecord(sink, local.data(), room);
    std::size_t k = 0;
    // Reals into real fields, as the points of a scan are: straight to the field's writer.
    if (realsOnly_) {
      for (; k < values.size() && values[k].kind() == WriteItem::Kind::real; ++k) {
        const Field& field = fields_[k];
        char* const at = record + field.column;
        if (!field.writeReal(at, values[k].real(), field.width, field.digits) &&
            !Overflow(field, at, sink)) {
          return IoOutcome::conversionError;
        }
      }
    }
    for (; k < values.size() && values[k].count() == 1; ++k) {
      const Field& field = fields_[k];
      if (const IoOutcome o = put(field, values[k], 0, record + field.column, sink);
          o != IoOutcome::done) {
        return o;
      }
    }
    if (k == values.size()) {
      return endRecord(sink, room, record, k);
    }
    // A run of values: the record is made again below, value by value; nothing was passed on.
  }
  ValueCursor<WriteItem> cursor(values);
  for (;;) {
    char* room = nullptr;
    char* const record = startRecord(sink, local.data(), room);
    std::size_t taken = 0;
    if (const IoOutcome o = fill(record, cursor, sink, taken); o != IoOutcome::done) return o;
    const IoOutcome o = endRecord(sink, room, record, taken);
    // Values that remain start the layout again on a new record.
    if (o != IoOutcome::done || cursor.exhausted()) return o;
  }
}

inline IoOutcome FixedLayout::fill(char* record, ValueCursor<WriteItem>& cursor,
                                   const RecordSink& sink, std::size_t& values) const {
  values = 0;
  for (const Field& field : fields_) {
    if (cursor.exhausted()) return IoOutcome::done;
    const WriteItem& v = cursor.item();
    const std::size_t i = cursor.inRun();
    cursor.advance();
    if (const IoOutcome o = put(field, v, i, record + field.column, sink); o != IoOutcome::done) {
      return o;
    }
    ++values;
  }
  return IoOutcome::done;
}

inline IoOutcome FixedLayout::put(const Field& field, const WriteItem& v, std::size_t i, char* at,
                                  const RecordSink& sink) {
  using Kind = WriteItem::Kind;
  bool fits = true;
  switch (field.kind) {
    case LayoutItem::Kind::integer:
      if (v.kind() == Kind::integer) {
        fits = PutInteger(at, v.integer(), field.width, field.digits);
      } else if (v.kind() == Kind::integers) {
        fits = PutInteger(at, v.integers()[i], field.width, field.digits);
      } else {
        return IoOutcome::conversionError;
      }
      break;
    case LayoutItem::Kind::real:
      switch (v.kind()) {
        case Kind::real:
          fits = field.writeReal(at, v.real(), field.width, field.digits);
          break;
        case Kind::reals:
          fits = field.writeReal(at, v.reals()[i], field.width, field.digits);
          break;
        case Kind::integer:
          fits = field.writeReal(at, v.integer(), field.width, field.digits);
          break;
        case Kind::integers:
          fits = field.writeReal(at, v.integers()[i], field.width, field.digits);
          break;
        default:
          return IoOutcome::conversionError;
      }
      break;
    default:  // text: only an Aw with its width comes here
      if (v.kind() != Kind::text) return IoOutcome::conversionError;
      PutText(at, v.text(), static_cast<std::size_t>(field.width));
      break;
  }
  return fits || Overflow(field, at, sink) ? IoOutcome::done : IoOutcome::conversionError;
}

inline char* FixedLayout::startRecord(RecordSink& sink, char* local, char*& room) const {
  room = sink.recordRoom(blankCopied_);
  char* const record = room != nullptr ? room : local;
  // In whole blocks, which may run past the record's end into the room or the local buffer.
  for (std::size_t c = 0; c < blankCopied_; c += kCopyBlock) {
    std::memcpy(record + c, blank_.data() + c, kCopyBlock);
  }
  return record;
}

inline IoOutcome FixedLayout::endRecord(RecordSink& sink, char* room, const char* record,
                                        std::size_t values) const {
  const std::size_t length = values < fields_.size() ? fields_[values].recordBefore : blankLength_;
  return room != nullptr ? sink.putRecordInRoom(length) : sink.putRecord({record, length});
}

inline bool FixedLayout::Overflow(const Field& field, char* at, const RecordSink& sink) {
  if (sink.refusesOverflow()) return false;
  std::memset(at, '*', static_cast<std::size_t>(field.width));
  return true;
}

// The usual whole-number field: blanks, then at most nine digits to its end, or blanks only (0).
// Anything else (a sign, blanks among the digits, a bad character) goes the general way.
inline bool ReadPlainWholeNumber(std::string_view text, std::uint32_t& value) {
  if (text.size() == 8) {
    // A field of eight columns (the counts of most formats) as one word, its first column in
    // the lowest byte: the blanks before the digits become zeros, every byte must then be a
    // digit, and the digits are combined in pairs, fours and eights by three multiplications.
    std::uint64_t word = 0;
    std::memcpy(&word, text.data(), 8);
    const std::uint64_t notBlank = word ^ 0x2020202020202020ULL;
    if (notBlank == 0) {
      value = 0;
      return true;
    }
    const int blankBits = std::countr_zero(notBlank) & ~7;
    word += 0x1010101010101010ULL & ((std::uint64_t{1} << blankBits) - 1);
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL;
    constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
    if ((word & kHigh) != kZeros || ((word + 0x0606060606060606ULL) & kHigh) != kZeros) {
      return false;
    }
    std::uint64_t digits = word - kZeros;
    digits = digits * 10 + (digits >> 8);
    constexpr std::uint64_t kPairs = 0x000000FF000000FFULL;
    digits = (((digits & kPairs) * 0x000F424000000064ULL) +
              (((digits >> 16) & kPairs) * 0x0000271000000001ULL)) >>
             32;
    value = static_cast<std::uint32_t>(digits);
    return true;
  }
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end && *p == ' ') ++p;
  if (end - p > 9) return false;
  std::uint32_t v = 0;
  for (; p != end; ++p) {
    const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(*p) - '0');
    if (digit > 9) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

template <class Target>
inline IoOutcome FixedLayout::readRun(std::string_view record, std::span<Target> targets) const {
  FieldTexts texts(record);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Field& field = fields_[i];
    const std::string_view text = texts.next(field.gap, static_cast<std::size_t>(field.width));
    IoOutcome o = IoOutcome::done;
    if (field.kind != LayoutItem::Kind::integer) {
      o = ReadRealField(text, field.digits, targets[i]);
    } else if (std::uint32_t whole = 0; ReadPlainWholeNumber(text, whole)) {
      targets[i] = static_cast<Target>(whole);
    } else {
      o = ReadIntegerField(text, targets[i]);
    }
    if (o != IoOutcome::done) return o;
  }
  return IoOutcome::done;
}

inline IoOutcome FixedLayout::read(std::string_view record,
                                   std::span<const ReadItem> values) const {
  // A line of counts read into one run of targets, the usual read of a scan's data.
  if (values.size() == 1 && values[0].kind() == ReadItem::Kind::reals) {
    return readRun(record, values[0].reals());
  }
  if (values.size() == 1 && values[0].kind() == ReadItem::Kind::integers) {
    return readRun(record, values[0].integers());
  }
  ValueCursor<ReadItem> cursor(values);
  FieldTexts texts(record);
  for (const Field& field : fields_) {
    if (cursor.exhausted()) break;
    const ReadItem target = cursor.take();
    const std::string_view text = texts.next(field.gap, static_cast<std::size_t>(field.width));
    const IoOutcome o = field.kind == LayoutItem::Kind::integer
                            ? ReadIntegerField(text, target)
                            : ReadRealField(text, field.digits, target);
    if (o != IoOutcome::done) return o;
  }
  return IoOutcome::done;
}

}  // namespace kavit
