#include "core/field_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "core/text.h"

namespace kavit {
namespace {

// The characters of a field that are not blanks, one at a time.
class FieldScanner {
 public:
  explicit FieldScanner(std::string_view field) : field_(field) {}

  bool atEnd() {
    while (pos_ < field_.size() && field_[pos_] == ' ') ++pos_;
    return pos_ == field_.size();
  }
  // The next character; only after atEnd() has said there is one.
  char peek() const { return field_[pos_]; }
  char take() { return field_[pos_++]; }

  bool nextIs(char c) { return !atEnd() && peek() == c; }
  bool nextIsDigit() { return !atEnd() && IsDigit(peek()); }

  // An optional sign; true for a minus.
  bool takeSign() {
    if (nextIs('-')) {
      take();
      return true;
    }
    if (nextIs('+')) take();
    return false;
  }

  // One or more digits as a number that stops growing at the cap, so that no run of digits
  // can overflow; false when there is no digit.
  bool takeNumber(std::int64_t cap, std::int64_t& value) {
    if (!nextIsDigit()) return false;
    value = 0;
    while (nextIsDigit()) value = std::min(value * 10 + (take() - '0'), cap);
    return true;
  }

 private:
  std::string_view field_;
  std::size_t pos_ = 0;
};

// A real field resolved into an integer mantissa and a power of ten, and converted from that
// text by from_chars straight into the target's type, so that a float is rounded once.
// Digits beyond the first 800 significant ones cannot change the rounding of a double except
// through whether any of them is nonzero; a single 1 stands in for such a tail.
class DecimalNumber {
 public:
  // Sign, digits with an optional point, and an optional exponent: E or D (either case) and a
  // signed integer, or just a sign and an integer. Without a point the last impliedDecimals
  // digits are decimals.
  bool parse(FieldScanner& in, int impliedDecimals) {
    negative_ = in.takeSign();
    bool point = false;
    bool anyDigit = false;
    std::int64_t fractionDigits = 0;
    for (; !in.atEnd(); in.take()) {
      const char c = in.peek();
      if (IsDigit(c)) {
        addDigit(c);
        anyDigit = true;
        if (point) ++fractionDigits;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
    }
    std::int64_t exponent = 0;
    if (!anyDigit || !parseExponent(in, exponent) || !in.atEnd()) return false;
    exponent10_ = exponent - (point ? fractionDigits : impliedDecimals) + dropped_;
    if (droppedNonzero_) {
      digits_[kept_++] = '1';
      --exponent10_;
    }
    return true;
  }

  template <class Real>
  IoOutcome convert(Real& target) const {
    std::array<char, kMaxKeptDigits + 32> text;  // filled below
    char* out = text.data();
    if (negative_) *out++ = '-';
    if (kept_ == 0) *out++ = '0';
    out = std::copy_n(digits_.begin(), kept_, out);
    *out++ = 'e';
    out = std::to_chars(out, text.data() + text.size(), exponent10_).ptr;

    Real value{};
    const auto [end, ec] = std::from_chars(text.data(), out, value);
    if (ec == std::errc::result_out_of_range) {
      // Too large for the type is an error; too small reads as zero.
      if (static_cast<std::int64_t>(kept_) + exponent10_ > 0) return IoOutcome::conversionError;
      value = 0;
    } else if (ec != std::errc{} || end != out) {
      return IoOutcome::conversionError;
    }
    target = value;
    return IoOutcome::done;
  }

 private:
  static constexpr std::size_t kMaxKeptDigits = 800;
  static constexpr std::int64_t kExponentCap = 1000000000;

  void addDigit(char c) {
    if (kept_ == 0 && c == '0') return;  // leading zeros carry nothing
    if (kept_ < kMaxKeptDigits) {
      digits_[kept_++] = c;
    } else {
      ++dropped_;
      droppedNonzero_ = droppedNonzero_ || c != '0';
    }
  }

  // Absent, or a letter E or D with an optional sign, or a sign alone, followed by digits.
  static bool parseExponent(FieldScanner& in, std::int64_t& exponent) {
    if (in.atEnd()) return true;
    const char c = in.peek();
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      in.take();
    } else if (c != '+' && c != '-') {
      return false;
    }
    const bool negative = in.takeSign();
    if (!in.takeNumber(kExponentCap, exponent)) return false;
    if (negative) exponent = -exponent;
    return true;
  }

  std::array<char, kMaxKeptDigits + 1> digits_;  // the first kept_ are set
  std::size_t kept_ = 0;
  std::int64_t dropped_ = 0;
  bool droppedNonzero_ = false;
  bool negative_ = false;
  std::int64_t exponent10_ = 0;
};

}  // namespace

IoOutcome ReadGeneralRealField(std::string_view field, int impliedDecimals,
                               const ReadItem& target) {
  const bool toFloat = target.kind() == ReadItem::Kind::real;
  if (!toFloat && target.kind() != ReadItem::Kind::real64) return IoOutcome::conversionError;
  FieldScanner in(field);
  DecimalNumber number;
  if (!in.atEnd() && !number.parse(in, impliedDecimals)) return IoOutcome::conversionError;
  return toFloat ? number.convert(*target.real()) : number.convert(*target.real64());
}

}  // namespace kavit
