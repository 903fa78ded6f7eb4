#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/fixed_point_digits.h"
#include "core/layout_parser.h"
#include "core/layout_walk.h"
#include "core/record_io.h"
#include "core/record_items.h"

namespace kavit {

// The characters of the record being built: in a buffer of its own up to the usual lengths, on
// the heap beyond them, so that a record costs no allocation.
// Every column past the text is kept blank, so that a field opens blank at no cost.
class RecordText {
 public:
  RecordText() { local_.fill(' '); }
  RecordText(const RecordText&) = delete;
  RecordText& operator=(const RecordText&) = delete;

  std::string_view view() const { return {data_, size_}; }
  void clear() {
    std::fill(data_, data_ + size_, ' ');
    size_ = 0;
  }

  // Makes the text at least `end` columns long, the new columns blank, and returns its first
  // character.
  char* blankTo(std::size_t end) {
    if (end > capacity_) grow(end);
    size_ = std::max(size_, end);
    return data_;
  }

 private:
  // Room for at least `end` columns on the heap, for the rare record longer than the buffer.
  void grow(std::size_t end);

  std::array<char, 256> local_;
  std::string heap_;
  char* data_ = local_.data();
  std::size_t capacity_ = local_.size();
  std::size_t size_ = 0;
};

// The fields of a record, each written into its own `width` columns, which are blank when it
// starts: the digits stand at the right. False, with the columns left as they may be, when the
// number does not fit; the caller then shows asterisks or refuses the record.

// Digits right-justified, at least minDigits of them with leading zeros.
inline bool PutInteger(char* field, std::int32_t value, int width, int minDigits);
// The value rounded to the decimals from its exact binary value, ties to even, as to_chars
// does. A magnitude below 1 shows its 0 before the point only when the field has room.
inline bool PutReal(char* field, double value, int width, int decimals);
// The rare value whose digits need more than 64 bits: to_chars works them out. Kept out of line,
// so that its large buffer does not weigh on every field.
[[gnu::noinline]] bool PutRealByToChars(char* field, double value, int width, int decimals);
// A shorter text is right-justified, a longer one cut to its first characters.
inline void PutText(char* field, std::string_view text, std::size_t width) {
  const std::string_view shown = text.substr(0, width);
  std::copy(shown.begin(), shown.end(), field + (width - shown.size()));
}

// How a real field of a known width and number of decimals is written: PutReal, or one made for
// its number of decimals.
using RealFieldWriter = bool (*)(char* field, double value, int width, int decimals);
// The writer for Fw.d: for the usual fields (4 to 16 columns, at most 7 decimals) one whose
// arithmetic has the decimals built in, for the others PutReal.
RealFieldWriter RealFieldWriterFor(int width, int decimals);
// PutReal out of line, for the values a writer made for the usual ones leaves to it: kept out of
// that writer, it costs it no registers.
[[gnu::noinline]] bool PutAnyReal(char* field, double value, int width, int decimals);

// Builds records for a sink: fields are placed at the current column, columns skipped before a
// field are blanks, and the record ends at the furthest column written.
class RecordWriter {
 public:
  RecordWriter(RecordSink& sink, std::span<const WriteItem> values)
      : sink_(sink), values_(values) {}

  bool exhausted() const { return values_.exhausted(); }

  // The next value in the item's field. A run's values are taken from it in place: an integer
  // run gives integers, a real run reals.
  IoOutcome value(const LayoutItem& item) {
    const WriteItem& v = values_.item();
    const std::size_t i = values_.inRun();
    values_.advance();
    using Kind = WriteItem::Kind;
    switch (item.kind) {
      case LayoutItem::Kind::integer:
        if (v.kind() == Kind::integer) return writeInteger(v.integer(), item.width, item.digits);
        if (v.kind() == Kind::integers)
          return writeInteger(v.integers()[i], item.width, item.digits);
        return IoOutcome::conversionError;
      case LayoutItem::Kind::real:
        switch (v.kind()) {
          case Kind::real:
            return writeReal(v.real(), item.width, item.digits);
          case Kind::reals:
            return writeReal(v.reals()[i], item.width, item.digits);
          case Kind::integer:
            return writeReal(v.integer(), item.width, item.digits);
          case Kind::integers:
            return writeReal(v.integers()[i], item.width, item.digits);
          default:
            return IoOutcome::conversionError;
        }
      case LayoutItem::Kind::text:
        if (v.kind() != Kind::text) return IoOutcome::conversionError;
        return writeText(v.text(), item.width);
      default:
        return IoOutcome::conversionError;
    }
  }

  void skip(std::size_t n) { column_ = std::min(column_ + n, kMaxRecordLength + 1); }

  IoOutcome literal(std::string_view text) {
    char* field = openField(text.size());
    if (field == nullptr) return IoOutcome::conversionError;
    std::copy(text.begin(), text.end(), field);
    return IoOutcome::done;
  }

  IoOutcome newRecord() {
    const IoOutcome outcome = sink_.putRecord(record_.view());
    record_.clear();
    column_ = 0;
    return outcome;
  }

  // The last record; nothing is written after it.
  IoOutcome finish() { return sink_.putRecord(record_.view()); }

 private:
  // The next width columns of the record, blank, or nullptr when the record would be too long.
  char* openField(std::size_t width) {
    if (column_ + width > kMaxRecordLength) return nullptr;
    char* field = record_.blankTo(column_ + width) + column_;
    column_ += width;
    return field;
  }

  // A number that does not fit: asterisks for a reader, or a refusal from a data file.
  IoOutcome overflow(char* field, int width) {
    if (sink_.refusesOverflow()) return IoOutcome::conversionError;
    std::fill_n(field, width, '*');
    return IoOutcome::done;
  }

  IoOutcome writeInteger(std::int32_t value, int width, int minDigits) {
    char* field = openField(static_cast<std::size_t>(width));
    if (field == nullptr) return IoOutcome::conversionError;
    return PutInteger(field, value, width, minDigits) ? IoOutcome::done : overflow(field, width);
  }

  IoOutcome writeReal(double value, int width, int decimals) {
    char* field = openField(static_cast<std::size_t>(width));
    if (field == nullptr) return IoOutcome::conversionError;
    return RealFieldWriterFor(width, decimals)(field, value, width, decimals)
               ? IoOutcome::done
               : overflow(field, width);
  }

  // A bare A writes the whole text.
  IoOutcome writeText(std::string_view text, int width) {
    const std::size_t w = width == 0 ? text.size() : static_cast<std::size_t>(width);
    char* field = openField(w);
    if (field == nullptr) return IoOutcome::conversionError;
    PutText(field, text, w);
    return IoOutcome::done;
  }

  RecordSink& sink_;
  ValueCursor<WriteItem> values_;
  RecordText record_;
  std::size_t column_ = 0;
};

// The numeric fields are written inline in the walk over the layout, as they run for every field;
// only the rare paths (a record longer than the buffer, a real with more than 64 bits of digits)
// are in field_writer.cpp.

inline bool PutInteger(char* field, std::int32_t value, int width, int minDigits) {
  const auto magnitude =
      static_cast<std::uint32_t>(value < 0 ? -std::int64_t{value} : std::int64_t{value});
  // Iw.0 shows a zero as a blank field.
  const std::size_t digits = minDigits == 0 && value == 0 ? 0 : DigitCount(magnitude);
  const std::size_t shown = std::max(digits, static_cast<std::size_t>(std::max(minDigits, 0)));
  const std::size_t length = (value < 0 ? 1 : 0) + shown;
  if (length > static_cast<std::size_t>(width)) return false;
  char* p = PutDigitsOf<std::uint32_t>(field + width, magnitude, shown);
  if (value < 0) *--p = '-';
  return true;
}

// The field from the value's magnitude times 10^decimals, rounded: the text to_chars gives,
// written straight into the field.
inline bool PutScaled(char* field, bool minus, std::uint64_t scaled, int width, int decimals) {
  const auto d = static_cast<std::size_t>(decimals);
  const auto w = static_cast<std::size_t>(width);
  // The digits before and after the point, with the 0 before the point of a magnitude below 1.
  const std::size_t digits = std::max(DigitCount(scaled), d + 1);
  const bool negative = minus && scaled != 0;
  std::size_t length = (negative ? 1 : 0) + digits + 1;  // a point either way
  // The 0 before the point goes when the field has no room for it.
  const bool dropZero = length > w && scaled < kPowersOfTen[d];
  if (dropZero) --length;
  if (length > w) return false;
  const std::size_t shown = digits - (dropZero ? 1 : 0);

  if (scaled < kEightDigitLimit && d < 8 && w >= 4 && w <= 16) {
    PutShortField(field, w, static_cast<std::uint32_t>(scaled), shown, d, negative);
    return true;
  }
  char* p = field + w;
  if (d == 0) {
    *--p = '.';
  } else {
    p = PutDigitsBefore(p, scaled % kPowersOfTen[d], d);
    *--p = '.';
  }
  p = PutDigitsBefore(p, scaled / kPowersOfTen[d], shown - d);
  if (negative) *--p = '-';
  return true;
}

// The usual field of a scan: a value that single precision holds, below 10^8 once scaled, in
// 4 to 16 columns. The same digits as PutReal, which takes every other value.
template <int kDecimals>
bool PutUsualReal(char* field, double value, int width, int decimals) {
  constexpr double kScale = static_cast<double>(kPowersOfTen[kDecimals]);
  constexpr double kLimit = static_cast<double>(kEightDigitLimit) / kScale;
  const double magnitude = std::fabs(value);  // a NaN fails the comparison below
  if (!(magnitude < kLimit) || static_cast<double>(static_cast<float>(magnitude)) != magnitude) {
    return PutAnyReal(field, value, width, decimals);
  }
  // Exact (see ScaledToWhole), and rounded by the addition to nearest with ties to even.
  constexpr double kUnitsLast = 4503599627370496.0;  // 2^52
  const auto scaled = static_cast<std::uint32_t>(
      static_cast<std::int32_t>((magnitude * kScale + kUnitsLast) - kUnitsLast));
  if (scaled >= kEightDigitLimit) return PutAnyReal(field, value, width, decimals);
  constexpr auto d = static_cast<std::size_t>(kDecimals);
  const auto w = static_cast<std::size_t>(width);
  const std::size_t digits = std::max(DigitCount(scaled), d + 1);
  const bool negative = value < 0 && scaled != 0;
  std::size_t length = (negative ? 1 : 0) + digits + 1;
  const bool dropZero = length > w && scaled < kPowersOfTen[d];
  if (dropZero) --length;
  if (length > w) return false;
  PutShortField(field, w, scaled, digits - (dropZero ? 1 : 0), d, negative);
  return true;
}

inline bool PutReal(char* field, double value, int width, int decimals) {
  if (!std::isfinite(value)) return false;
  const double magnitude = std::fabs(value);
  if (std::uint64_t scaled = 0; ScaledToWhole(magnitude, decimals, scaled)) {
    return PutScaled(field, value < 0, scaled, width, decimals);
  }
  return PutRealByToChars(field, value, width, decimals);
}

}  // namespace kavit
