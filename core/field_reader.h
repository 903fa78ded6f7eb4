#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <system_error>

#include "core/layout_parser.h"
#include "core/layout_walk.h"
#include "core/record_io.h"
#include "core/record_items.h"
#include "core/text.h"

namespace kavit {

// The conversion of one numeric field's characters into a single integer or real target, as the
// I and F items read it; the free-format reader converts its values with the same rules. Blanks
// are ignored and an empty field is 0. An integer field may go into a real target; without a
// decimal point the last impliedDecimals digits of a real field are decimals.
inline IoOutcome ReadIntegerField(std::string_view field, const ReadItem& target);
inline IoOutcome ReadRealField(std::string_view field, int impliedDecimals, const ReadItem& target);

// Aw from a record's columns at `column` into a text of length L: the rightmost L columns when
// w >= L, else the w columns left-justified and blank-filled. A bare A (width 0) reads exactly L
// columns. Columns past the end of the record read as blanks. Returns w, the columns taken.
inline std::size_t ReadTextColumns(std::string_view record, std::size_t column, int width,
                                   std::span<char> text) {
  const std::size_t w = width == 0 ? text.size() : static_cast<std::size_t>(width);
  const auto copyColumns = [record](std::size_t from, std::span<char> out) {
    const std::string_view present =
        from < record.size() ? record.substr(from, out.size()) : std::string_view{};
    const auto next = std::copy(present.begin(), present.end(), out.begin());
    std::fill(next, out.end(), ' ');
  };
  if (w >= text.size()) {
    copyColumns(column + (w - text.size()), text);
  } else {
    copyColumns(column, text.first(w));
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(w), text.end(), ' ');
  }
  return w;
}

// Takes fields from the current record column by column; columns past the end of the record
// read as blanks.
class RecordReader {
 public:
  RecordReader(RecordSource& source, std::span<const ReadItem> values)
      : source_(source), values_(values) {}

  bool exhausted() const { return values_.exhausted(); }

  IoOutcome value(const LayoutItem& item) {
    const ReadItem target = values_.take();
    switch (item.kind) {
      case LayoutItem::Kind::integer:
        return ReadIntegerField(numericField(item.width), target);
      case LayoutItem::Kind::real:
        return ReadRealField(numericField(item.width), item.digits, target);
      case LayoutItem::Kind::text:
        return readText(target, item.width);
      default:
        return IoOutcome::conversionError;
    }
  }

  // Past the end of the record every column is a blank, so the column need go no further.
  void skip(std::size_t n) { column_ = std::min(column_ + n, record_.size()); }

  IoOutcome literal(std::string_view text) {
    skip(text.size());
    return IoOutcome::done;
  }

  IoOutcome newRecord() {
    column_ = 0;
    record_ = {};
    commaKnown_ = false;
    return source_.nextRecord(record_);
  }

  IoOutcome finish() { return IoOutcome::done; }

 private:
  // The next w columns, or the columns before a comma inside them; the comma is consumed.
  std::string_view numericField(int width) {
    const std::string_view field = record_.substr(column_, static_cast<std::size_t>(width));
    const std::size_t comma = nextComma();
    if (comma >= column_ + field.size()) {
      skip(static_cast<std::size_t>(width));
      return field;
    }
    const std::size_t before = comma - column_;
    column_ = comma + 1;
    return field.substr(0, before);
  }

  // The column of the first comma at or after the current one (the record's length when there
  // is none). Columns only move on within a record, so one search serves every field up to it.
  std::size_t nextComma() {
    if (!commaKnown_ || column_ > comma_) {
      const std::size_t from = std::min(column_, record_.size());
      const void* at = from < record_.size()
                           ? std::memchr(record_.data() + from, ',', record_.size() - from)
                           : nullptr;
      comma_ = at == nullptr
                   ? record_.size()
                   : static_cast<std::size_t>(static_cast<const char*>(at) - record_.data());
      commaKnown_ = true;
    }
    return comma_;
  }

  IoOutcome readText(const ReadItem& target, int width) {
    if (target.kind() != ReadItem::Kind::text) return IoOutcome::conversionError;
    skip(ReadTextColumns(record_, column_, width, target.text()));
    return IoOutcome::done;
  }

  RecordSource& source_;
  ValueCursor<ReadItem> values_;
  std::string_view record_;
  std::size_t column_ = 0;
  std::size_t comma_ = 0;  // see nextComma()
  bool commaKnown_ = false;
};

// ---------------------------------------------------------------------------------------------
// Numeric fields. They run for every field read, so they are converted inline in the walk over
// the layout; only the general reading of a real (an exponent, implied decimals, blanks among
// the digits, a very long number) is in field_reader.cpp.

// A real field in any of its forms, into a float or double target.
IoOutcome ReadGeneralRealField(std::string_view field, int impliedDecimals, const ReadItem& target);

// The value of an integer field into an integer or real target.
inline IoOutcome StoreInteger(std::int64_t value, const ReadItem& target) {
  switch (target.kind()) {
    case ReadItem::Kind::integer:
      *target.integer() = static_cast<std::int32_t>(value);
      break;
    case ReadItem::Kind::real:
      *target.real() = static_cast<float>(value);
      break;
    case ReadItem::Kind::real64:
      *target.real64() = static_cast<double>(value);
      break;
    default:
      return IoOutcome::conversionError;
  }
  return IoOutcome::done;
}

// Blanks anywhere are ignored: before and after the number, between its sign and its digits and
// among the digits.
inline IoOutcome ReadIntegerField(std::string_view field, const ReadItem& target) {
  constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
  const char* p = field.data();
  const char* const end = p + field.size();
  const auto skipBlanks = [&p, end] {
    while (p != end && *p == ' ') ++p;
  };
  skipBlanks();
  if (p == end) return StoreInteger(0, target);
  const bool negative = *p == '-';
  if (negative || *p == '+') {
    ++p;
    skipBlanks();
  }
  if (p == end || !IsDigit(*p)) return IoOutcome::conversionError;
  std::int64_t magnitude = 0;
  for (; p != end; ++p) {
    if (IsDigit(*p)) {
      magnitude = std::min<std::int64_t>(magnitude * 10 + (*p - '0'), kCap);
    } else if (*p != ' ') {
      return IoOutcome::conversionError;
    }
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return IoOutcome::conversionError;
  }
  return StoreInteger(value, target);
}

// The usual real field: blanks, an optional sign, digits with at most one point, blanks. Its
// text is a decimal number as it stands, so from_chars converts it straight into the target, to
// the same nearest value as the general reading. False, with nothing stored, for any other
// field: an exponent, blanks among the digits, implied decimals, no digit, a value out of range.
inline bool ReadPlainReal(std::string_view field, int impliedDecimals, bool toFloat,
                          const ReadItem& target) {
  constexpr int kMostDigits = 40;
  const char* p = field.data();
  const char* const end = p + field.size();
  while (p != end && *p == ' ') ++p;
  if (p == end) return false;
  const char* number = p;
  if (*p == '-') {
    ++p;
  } else if (*p == '+') {
    number = ++p;
  }
  int digits = 0;
  bool point = false;
  for (; p != end; ++p) {
    if (IsDigit(*p)) {
      ++digits;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  const char* const numberEnd = p;
  while (p != end && *p == ' ') ++p;
  if (p != end || digits == 0 || digits > kMostDigits || (!point && impliedDecimals != 0)) {
    return false;
  }
  if (toFloat) {
    float value = 0;
    const auto [last, ec] = std::from_chars(number, numberEnd, value);
    if (ec != std::errc{} || last != numberEnd) return false;
    *target.real() = value;
  } else {
    double value = 0;
    const auto [last, ec] = std::from_chars(number, numberEnd, value);
    if (ec != std::errc{} || last != numberEnd) return false;
    *target.real64() = value;
  }
  return true;
}

inline IoOutcome ReadRealField(std::string_view field, int impliedDecimals,
                               const ReadItem& target) {
  const bool toFloat = target.kind() == ReadItem::Kind::real;
  if (!toFloat && target.kind() != ReadItem::Kind::real64) return IoOutcome::conversionError;
  if (ReadPlainReal(field, impliedDecimals, toFloat, target)) return IoOutcome::done;
  return ReadGeneralRealField(field, impliedDecimals, target);
}

}  // namespace kavit
