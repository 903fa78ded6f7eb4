#include "core/record_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kavit {
namespace {

using Item = RecordFormat::Item;
using ItemKind = RecordFormat::Item::Kind;

// Bounds of a layout. No real record needs more; they keep every count well inside an int and
// every pass over a layout short.
constexpr int kMaxWidth = 100000;         // w of Iw, Fw.d, Aw and n of nX
constexpr int kMaxRepeat = 100000;        // r of rF8.0 and r( ... )
constexpr int kMaxDecimals = 100;         // d of Fw.d
constexpr int kMaxGroupDepth = 32;        // groups inside groups
constexpr long long kMaxSteps = 1000000;  // items met in one pass, repeats expanded

// A written record may not grow beyond this; a longer one is refused, never allocated.
constexpr std::size_t kMaxRecordLength = std::size_t{1} << 20;

// The longest fixed-point text of a double: 309 integer digits, the point and the decimals.
constexpr std::size_t kMaxRealText = 309 + 1 + kMaxDecimals + 10;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// ---------------------------------------------------------------------------------------------
// Fixed-point digits

constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// The largest whole number that can be multiplied by 10^d within 64 bits.
constexpr std::array<std::uint64_t, kPowersOfTen.size()> kLargestToScale = [] {
  std::array<std::uint64_t, kPowersOfTen.size()> largest{};
  for (std::size_t d = 0; d < largest.size(); ++d) {
    largest[d] = std::numeric_limits<std::uint64_t>::max() / kPowersOfTen[d];
  }
  return largest;
}();

// A finite magnitude times 10^decimals, rounded to a whole number as to_chars rounds it in fixed
// notation: to nearest, ties to even, from the exact binary value. A double is m * 2^e exactly,
// so that number is m * 10^d / 2^-e. False when the numbers do not fit 64 bits; the caller then
// has to_chars work the digits out.
bool ScaledToWhole(double magnitude, int decimals, std::uint64_t& scaled) {
  if (decimals < 0 || decimals >= static_cast<int>(kPowersOfTen.size())) return false;
  const auto d = static_cast<std::size_t>(decimals);
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  constexpr int kFractionBits = 52;
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << kFractionBits) - 1);
  const auto biased = static_cast<int>(bits >> kFractionBits);  // the sign bit is clear
  int exponent = -1074;                                         // a subnormal's
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << kFractionBits;
    exponent = biased - 1075;
  }
  if (mantissa == 0) {
    scaled = 0;
    return true;
  }
  const int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  exponent += zeros;
  if (exponent >= 0) {
    if (exponent > 63 || mantissa > (std::numeric_limits<std::uint64_t>::max() >> exponent)) {
      return false;
    }
    const std::uint64_t whole = mantissa << exponent;
    if (whole > kLargestToScale[d]) return false;
    scaled = whole * kPowersOfTen[d];
    return true;
  }
  const int shift = -exponent;
  if (shift > 63 || mantissa > kLargestToScale[d]) return false;
  const std::uint64_t product = mantissa * kPowersOfTen[d];
  scaled = product >> shift;
  const std::uint64_t rest = product & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (scaled & 1) != 0)) ++scaled;
  return true;
}

// "00" to "99": the digits of a number are made two at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the last `count` digits of the value before `end` (with leading zeros when the value
// has fewer), returns where they begin and leaves the value without them.
char* PutDigitsBefore(char* end, std::uint64_t& value, std::size_t count) {
  std::uint64_t rest = value;  // a local, so that no store through `end` can change it
  for (; count >= 2; count -= 2) {
    const std::uint64_t pair = rest % 100;
    rest /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs.data() + 2 * pair, 2);
  }
  if (count == 1) {
    *--end = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  value = rest;
  return end;
}

// The number of decimal digits of a value, at least 1: from its bit width, which leaves two
// digit counts to choose between.
std::size_t DigitCount(std::uint64_t value) {
  const auto guess = static_cast<std::size_t>((std::bit_width(value) * 1233) >> 12);
  return guess + (guess < kPowersOfTen.size() && value >= kPowersOfTen[guess] ? 1 : 0) +
         (value == 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Parsing a layout

Item makeItem(ItemKind kind, int width = 0, int digits = -1, int repeat = 1) {
  return Item{kind, width, digits, repeat, -1, {}};
}

// Reads a layout text into items. Blanks between items and inside numbers are ignored, as are
// letter cases; inside literals every character counts.
class LayoutParser {
 public:
  explicit LayoutParser(std::string_view text) : text_(text) {}

  bool run() {
    if (!take('(')) return fail("'(' expected");
    if (!parseList(0)) return false;
    if (!take(')')) return fail("')' expected");
    if (!atEnd()) return fail("text after the closing ')'");
    if (steps_ > kMaxSteps) return fail("layout too long with its repeats expanded");
    return true;
  }

  std::vector<Item> items;
  int reversionStart = 0;
  std::string error;

 private:
  bool atEnd() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
    return pos_ == text_.size();
  }
  // The next character that is not a blank, or '\0' at the end (a '\0' inside the text is
  // taken for the end too, and then fails as a missing parenthesis).
  char peek() { return atEnd() ? '\0' : text_[pos_]; }
  char peekUpper() {
    const char c = peek();
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  bool fail(std::string_view what) {
    error = "column " + std::to_string(pos_ + 1) + ": " + std::string(what);
    return false;
  }

  // A list of items up to (not including) the closing parenthesis of its group. Items are
  // separated by commas; a slash needs no comma on either side.
  bool parseList(int depth) {
    bool needComma = false;
    bool afterComma = false;
    bool atStart = true;
    for (;;) {
      const char c = peek();
      if (c == ')' || c == '\0') {
        if (afterComma) return fail("item expected after ','");
        return true;
      }
      if (c == ',') {
        if (atStart || afterComma) return fail("item expected before ','");
        ++pos_;
        needComma = false;
        afterComma = true;
      } else if (c == '/') {
        ++pos_;
        push(makeItem(ItemKind::slash));
        needComma = false;
        afterComma = false;
      } else {
        if (needComma) return fail("',' expected");
        if (!parseItem(depth)) return false;
        needComma = true;
        afterComma = false;
      }
      atStart = false;
    }
  }

  bool parseItem(int depth) {
    std::optional<int> count;
    if (isDigit(peek())) {
      count = parseNumber(kMaxRepeat);
      if (!count) return false;
      if (*count == 0) return fail("a count must be at least 1");
    }
    switch (peekUpper()) {
      case '(':
        return parseGroup(count.value_or(1), depth);
      case 'I':
        return parseInteger(count.value_or(1));
      case 'F':
        return parseReal(count.value_or(1));
      case 'A':
        return parseText(count.value_or(1));
      case 'X':
        ++pos_;
        if (!count) return fail("X needs a count, as in 2X");
        push(makeItem(ItemKind::skip, *count));
        return true;
      case '\'':
      case '"':
        if (count) return fail("a literal takes no repeat count");
        return parseLiteral();
      case '/':
        return fail("'/' takes no repeat count");
      case '\0':
        return fail("unexpected end of layout");
      default:
        return fail("unknown item");
    }
  }

  bool parseGroup(int repeat, int depth) {
    if (depth + 1 > kMaxGroupDepth) return fail("groups nested too deeply");
    ++pos_;
    const int open = static_cast<int>(items.size());
    if (depth == 0) reversionStart = open;
    push(makeItem(ItemKind::groupOpen, 0, -1, repeat));
    multipliers_.push_back(std::min(multiplier() * repeat, kMaxSteps + 1));
    if (!parseList(depth + 1)) return false;
    if (!take(')')) return fail("')' expected");
    multipliers_.pop_back();
    Item close = makeItem(ItemKind::groupClose, 0, -1, repeat);
    close.partner = open;
    push(std::move(close));
    items[static_cast<std::size_t>(open)].partner = static_cast<int>(items.size()) - 1;
    return true;
  }

  bool parseInteger(int repeat) {
    ++pos_;
    const std::optional<int> width = parseWidth();
    if (!width) return false;
    int minDigits = -1;
    if (take('.')) {
      const std::optional<int> m = parseNumber(kMaxWidth, "digits expected after '.'");
      if (!m) return false;
      if (*m > *width) return fail("Iw.m needs m <= w");
      minDigits = *m;
    }
    push(makeItem(ItemKind::integer, *width, minDigits, repeat));
    return true;
  }

  bool parseReal(int repeat) {
    ++pos_;
    const std::optional<int> width = parseWidth();
    if (!width) return false;
    if (!take('.')) return fail("Fw.d needs '.' and d");
    const std::optional<int> decimals = parseNumber(kMaxDecimals, "decimals expected after '.'");
    if (!decimals) return false;
    if (*decimals >= *width) return fail("Fw.d needs d < w");
    push(makeItem(ItemKind::real, *width, *decimals, repeat));
    return true;
  }

  bool parseText(int repeat) {
    ++pos_;
    int width = 0;  // a bare A takes the length of its text
    if (isDigit(peek())) {
      const std::optional<int> w = parseWidth();
      if (!w) return false;
      width = *w;
    }
    push(makeItem(ItemKind::text, width, -1, repeat));
    return true;
  }

  // A literal in apostrophes or quotation marks; the delimiter written twice stands for itself.
  bool parseLiteral() {
    const char quote = text_[pos_++];
    std::string literal;
    for (;;) {
      if (pos_ >= text_.size()) return fail("literal not closed");
      const char c = text_[pos_++];
      if (c == quote) {
        if (pos_ < text_.size() && text_[pos_] == quote) {
          ++pos_;
        } else {
          break;
        }
      }
      literal.push_back(c);
    }
    Item item = makeItem(ItemKind::literal);
    item.literal = std::move(literal);
    push(std::move(item));
    return true;
  }

  std::optional<int> parseWidth() {
    const std::optional<int> width = parseNumber(kMaxWidth, "width expected");
    if (width && *width == 0) {
      fail("width must be at least 1");
      return std::nullopt;
    }
    return width;
  }

  // An unsigned number up to the limit; digits may be separated by blanks.
  std::optional<int> parseNumber(int limit, std::string_view missing = "number expected") {
    if (!isDigit(peek())) {
      fail(missing);
      return std::nullopt;
    }
    int value = 0;
    while (isDigit(peek())) {
      value = value * 10 + (text_[pos_++] - '0');
      if (value > limit) {
        fail("number too large (at most " + std::to_string(limit) + ")");
        return std::nullopt;
      }
    }
    return value;
  }

  long long multiplier() const { return multipliers_.empty() ? 1 : multipliers_.back(); }

  // Appends an item and counts the steps one pass spends on it, repeats of the enclosing groups
  // included, so that a layout whose single pass would take too long is refused here.
  void push(Item item) {
    const bool repeats = item.kind != ItemKind::groupOpen;
    steps_ += multiplier() * (repeats ? item.repeat : 1);
    steps_ = std::min(steps_, kMaxSteps + 1);
    items.push_back(std::move(item));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<long long> multipliers_;
  long long steps_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Format control, shared by reading and writing

// The values of a read or write in order, a run of values counting as that many.
template <class ValueItem>
class ValueCursor {
 public:
  explicit ValueCursor(std::span<const ValueItem> items) : items_(items) { settle(); }

  bool exhausted() const { return next_ == items_.size(); }
  ValueItem take() {
    ValueItem value = items_[next_].element(inRun_);
    advance();
    return value;
  }
  // The item that holds the next value, and that value's place in its run.
  const ValueItem& item() const { return items_[next_]; }
  std::size_t inRun() const { return inRun_; }
  void advance() {
    if (++inRun_ == runLength_) {
      ++next_;
      inRun_ = 0;
      settle();
    }
  }

 private:
  // Moves past empty runs to the next item that has a value.
  void settle() {
    while (next_ < items_.size() && (runLength_ = items_[next_].count()) == 0) ++next_;
  }

  std::span<const ValueItem> items_;
  std::size_t next_ = 0;
  std::size_t inRun_ = 0;
  std::size_t runLength_ = 0;  // the count of items_[next_]
};

// Repeat counts of the groups currently open.
class GroupCounters {
 public:
  void enter(int repeat) { left_[depth_++] = repeat; }
  // At a group's closing parenthesis: true when the group runs once more.
  bool again() {
    if (--left_[depth_ - 1] > 0) return true;
    --depth_;
    return false;
  }

 private:
  std::array<int, kMaxGroupDepth> left_;  // the first depth_ are set
  std::size_t depth_ = 0;
};

// Walks the items of a layout for one read or write. The transfer moves each value between the
// value list and the record and carries out skips, literals and record ends; this loop decides
// which item comes next: after the last value it goes on to the next item that needs one (or to
// the end) and stops there, and when values remain at the end it starts a new record at the
// reversion point.
template <class Transfer>
IoOutcome walkLayout(const std::vector<Item>& items, std::size_t reversionStart,
                     Transfer& transfer) {
  GroupCounters groups;
  bool consumedThisPass = false;
  const std::size_t itemCount = items.size();
  std::size_t i = 0;
  for (;;) {
    if (i == itemCount) {
      if (transfer.exhausted()) return transfer.finish();
      // A pass that took no value would take none the next time either.
      if (!consumedThisPass) return IoOutcome::conversionError;
      if (const IoOutcome o = transfer.newRecord(); o != IoOutcome::done) return o;
      consumedThisPass = false;
      i = reversionStart;
      continue;
    }
    const Item& item = items[i];
    IoOutcome outcome = IoOutcome::done;
    switch (item.kind) {
      case ItemKind::integer:
      case ItemKind::real:
      case ItemKind::text:
        for (int r = 0; r < item.repeat && outcome == IoOutcome::done; ++r) {
          if (transfer.exhausted()) return transfer.finish();
          outcome = transfer.value(item);
          consumedThisPass = true;
        }
        break;
      case ItemKind::skip:
        transfer.skip(static_cast<std::size_t>(item.width));
        break;
      case ItemKind::literal:
        outcome = transfer.literal(item.literal);
        break;
      case ItemKind::slash:
        outcome = transfer.newRecord();
        break;
      case ItemKind::groupOpen:
        groups.enter(item.repeat);
        break;
      case ItemKind::groupClose:
        if (groups.again()) {
          i = static_cast<std::size_t>(item.partner) + 1;
          continue;
        }
        break;
    }
    if (outcome != IoOutcome::done) return outcome;
    ++i;
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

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
    if (end > capacity_) {
      const std::size_t capacity = std::max(end, 2 * capacity_);
      if (data_ == local_.data()) heap_.assign(data_, size_);
      heap_.resize(capacity, ' ');
      data_ = heap_.data();
      capacity_ = capacity;
    }
    size_ = std::max(size_, end);
    return data_;
  }

 private:
  std::array<char, 256> local_;
  std::string heap_;
  char* data_ = local_.data();
  std::size_t capacity_ = local_.size();
  std::size_t size_ = 0;
};

// Builds records for a sink: fields are placed at the current column, columns skipped before a
// field are blanks, and the record ends at the furthest column written.
class RecordWriter {
 public:
  RecordWriter(RecordSink& sink, std::span<const WriteItem> values)
      : sink_(sink), values_(values) {}

  bool exhausted() const { return values_.exhausted(); }

  // The next value in the item's field. A run's values are taken from it in place: an integer
  // run gives integers, a real run reals.
  IoOutcome value(const Item& item) {
    const WriteItem& v = values_.item();
    const std::size_t i = values_.inRun();
    values_.advance();
    using Kind = WriteItem::Kind;
    switch (item.kind) {
      case ItemKind::integer:
        if (v.kind() == Kind::integer) return writeInteger(v.integer(), item.width, item.digits);
        if (v.kind() == Kind::integers) return writeInteger(v.integers()[i], item.width, item.digits);
        return IoOutcome::conversionError;
      case ItemKind::real:
        switch (v.kind()) {
          case Kind::real: return writeReal(v.real(), item.width, item.digits);
          case Kind::reals: return writeReal(v.reals()[i], item.width, item.digits);
          case Kind::integer: return writeReal(v.integer(), item.width, item.digits);
          case Kind::integers: return writeReal(v.integers()[i], item.width, item.digits);
          default: return IoOutcome::conversionError;
        }
      case ItemKind::text:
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

  // Opens a field and returns where its last length characters begin.
  char* openRight(int width, std::size_t length) {
    char* field = openField(static_cast<std::size_t>(width));
    return field == nullptr ? nullptr : field + (static_cast<std::size_t>(width) - length);
  }

  // A number that does not fit: asterisks for a reader, or a refusal from a data file.
  IoOutcome overflow(int width) {
    if (sink_.refusesOverflow()) return IoOutcome::conversionError;
    char* field = openField(static_cast<std::size_t>(width));
    if (field == nullptr) return IoOutcome::conversionError;
    std::fill_n(field, width, '*');
    return IoOutcome::done;
  }

  IoOutcome writeInteger(std::int32_t value, int width, int minDigits) {
    std::array<char, 16> buffer{};
    const std::int64_t magnitude = value < 0 ? -std::int64_t{value} : std::int64_t{value};
    const char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude).ptr;
    std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    if (minDigits == 0 && value == 0) digits = {};  // Iw.0 shows a zero as a blank field
    const std::size_t zeros = minDigits > static_cast<int>(digits.size())
                                  ? static_cast<std::size_t>(minDigits) - digits.size()
                                  : 0;
    const std::size_t length = (value < 0 ? 1 : 0) + zeros + digits.size();
    if (length > static_cast<std::size_t>(width)) return overflow(width);

    char* out = openRight(width, length);
    if (out == nullptr) return IoOutcome::conversionError;
    if (value < 0) *out++ = '-';
    out = std::fill_n(out, zeros, '0');
    std::copy(digits.begin(), digits.end(), out);
    return IoOutcome::done;
  }

  // The value rounded to the decimals from its exact binary value, ties to even, as to_chars
  // does. A magnitude below 1 shows its 0 before the point only when the field has room.
  IoOutcome writeReal(double value, int width, int decimals) {
    if (!std::isfinite(value)) return overflow(width);
    const double magnitude = std::fabs(value);
    if (std::uint64_t scaled = 0; ScaledToWhole(magnitude, decimals, scaled)) {
      return writeScaled(value < 0, scaled, width, decimals);
    }
    return writeRealByToChars(value, width, decimals);
  }

  // The rare value whose digits need more than 64 bits: to_chars works them out. Kept out of
  // line, so that its large buffer does not weigh on every field.
  [[gnu::noinline]] IoOutcome writeRealByToChars(double value, int width, int decimals) {
    const double magnitude = std::fabs(value);
    std::array<char, kMaxRealText> buffer;  // filled by to_chars
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                         std::chars_format::fixed, decimals);
    if (ec != std::errc{}) return overflow(width);
    std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    // A value that rounds to zero is written as zero, without a sign.
    const bool negative = value < 0 && digits.find_first_not_of("0.") != std::string_view::npos;
    const bool addPoint = decimals == 0;  // to_chars writes no point without decimals
    std::size_t length = (negative ? 1 : 0) + digits.size() + (addPoint ? 1 : 0);
    if (length > static_cast<std::size_t>(width) && digits.front() == '0') {
      digits.remove_prefix(1);
      --length;
    }
    if (length > static_cast<std::size_t>(width)) return overflow(width);

    char* out = openRight(width, length);
    if (out == nullptr) return IoOutcome::conversionError;
    if (negative) *out++ = '-';
    out = std::copy(digits.begin(), digits.end(), out);
    if (addPoint) *out = '.';
    return IoOutcome::done;
  }

  // The same field from the value's magnitude times 10^decimals, rounded: the text to_chars
  // gives, written digit by digit from the right straight into the field.
  IoOutcome writeScaled(bool minus, std::uint64_t scaled, int width, int decimals) {
    const auto d = static_cast<std::size_t>(decimals);
    const std::size_t wholeDigits = std::max(DigitCount(scaled), d + 1) - d;
    const bool negative = minus && scaled != 0;
    const bool addPoint = d == 0;
    std::size_t length = (negative ? 1 : 0) + wholeDigits + 1 + d;  // a point either way
    // The 0 before the point goes when the field has no room for it.
    const bool dropZero = length > static_cast<std::size_t>(width) && scaled < kPowersOfTen[d];
    if (dropZero) --length;
    if (length > static_cast<std::size_t>(width)) return overflow(width);

    char* const out = openRight(width, length);
    if (out == nullptr) return IoOutcome::conversionError;
    char* p = out + length;
    if (addPoint) *--p = '.';
    p = PutDigitsBefore(p, scaled, d);
    if (!addPoint) *--p = '.';
    if (!dropZero) p = PutDigitsBefore(p, scaled, wholeDigits);
    if (negative) *--p = '-';
    return IoOutcome::done;
  }

  // A shorter text is right-justified, a longer one cut to its first characters; a bare A
  // writes the whole text.
  IoOutcome writeText(std::string_view text, int width) {
    const std::size_t w = width == 0 ? text.size() : static_cast<std::size_t>(width);
    const std::string_view shown = text.substr(0, w);
    char* field = openField(w);
    if (field == nullptr) return IoOutcome::conversionError;
    std::copy(shown.begin(), shown.end(), field + (w - shown.size()));
    return IoOutcome::done;
  }

  RecordSink& sink_;
  ValueCursor<WriteItem> values_;
  RecordText record_;
  std::size_t column_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Reading

// Takes fields from the current record column by column; columns past the end of the record
// read as blanks.
class RecordReader {
 public:
  RecordReader(RecordSource& source, std::span<const ReadItem> values)
      : source_(source), values_(values) {}

  bool exhausted() const { return values_.exhausted(); }

  IoOutcome value(const Item& item) {
    const ReadItem target = values_.take();
    switch (item.kind) {
      case ItemKind::integer:
        return readIntegerField(numericField(item.width), target);
      case ItemKind::real:
        return readRealField(numericField(item.width), item.digits, target);
      case ItemKind::text:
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
      comma_ = at == nullptr ? record_.size()
                             : static_cast<std::size_t>(static_cast<const char*>(at) - record_.data());
      commaKnown_ = true;
    }
    return comma_;
  }

  // Aw into a text of length L: the rightmost L columns when w >= L, else the w columns
  // left-justified and blank-filled. A bare A reads exactly L columns.
  IoOutcome readText(const ReadItem& target, int width) {
    if (target.kind() != ReadItem::Kind::text) return IoOutcome::conversionError;
    const std::span<char> text = target.text();
    const std::size_t w = width == 0 ? text.size() : static_cast<std::size_t>(width);
    if (w >= text.size()) {
      copyColumns(column_ + (w - text.size()), text);
    } else {
      copyColumns(column_, text.first(w));
      std::fill(text.begin() + static_cast<std::ptrdiff_t>(w), text.end(), ' ');
    }
    skip(w);
    return IoOutcome::done;
  }

  void copyColumns(std::size_t from, std::span<char> out) const {
    const std::string_view present =
        from < record_.size() ? record_.substr(from, out.size()) : std::string_view{};
    const auto next = std::copy(present.begin(), present.end(), out.begin());
    std::fill(next, out.end(), ' ');
  }

  RecordSource& source_;
  ValueCursor<ReadItem> values_;
  std::string_view record_;
  std::size_t column_ = 0;
  std::size_t comma_ = 0;  // see nextComma()
  bool commaKnown_ = false;
};

// ---------------------------------------------------------------------------------------------
// Numeric fields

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
  bool nextIsDigit() { return !atEnd() && isDigit(peek()); }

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

IoOutcome storeInteger(std::int64_t value, const ReadItem& target) {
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
      if (isDigit(c)) {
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

// The usual real field: blanks, an optional sign, digits with at most one point, blanks. Its
// text is a decimal number as it stands, so from_chars converts it straight into the target, to
// the same nearest value as the general reading below. False, with nothing stored, for any other
// field: an exponent, blanks among the digits, implied decimals, no digit, a value out of range.
bool ReadPlainReal(std::string_view field, int impliedDecimals, bool toFloat,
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
    if (isDigit(*p)) {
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

}  // namespace

// ---------------------------------------------------------------------------------------------

// Blanks anywhere are ignored: before and after the number, between its sign and its digits and
// among the digits.
IoOutcome readIntegerField(std::string_view field, const ReadItem& target) {
  constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
  const char* p = field.data();
  const char* const end = p + field.size();
  const auto skipBlanks = [&p, end] {
    while (p != end && *p == ' ') ++p;
  };
  skipBlanks();
  if (p == end) return storeInteger(0, target);
  const bool negative = *p == '-';
  if (negative || *p == '+') {
    ++p;
    skipBlanks();
  }
  if (p == end || !isDigit(*p)) return IoOutcome::conversionError;
  std::int64_t magnitude = 0;
  for (; p != end; ++p) {
    if (isDigit(*p)) {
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
  return storeInteger(value, target);
}

IoOutcome readRealField(std::string_view field, int impliedDecimals, const ReadItem& target) {
  const bool toFloat = target.kind() == ReadItem::Kind::real;
  if (!toFloat && target.kind() != ReadItem::Kind::real64) return IoOutcome::conversionError;
  if (ReadPlainReal(field, impliedDecimals, toFloat, target)) return IoOutcome::done;
  FieldScanner in(field);
  DecimalNumber number;
  if (!in.atEnd() && !number.parse(in, impliedDecimals)) return IoOutcome::conversionError;
  return toFloat ? number.convert(*target.real()) : number.convert(*target.real64());
}

RecordFormat::RecordFormat(std::string_view layout) {
  std::string error;
  std::optional<RecordFormat> parsed = parse(layout, &error);
  if (!parsed) {
    throw std::invalid_argument("record layout " + std::string(layout) + ": " + error);
  }
  *this = std::move(*parsed);
}

std::optional<RecordFormat> RecordFormat::parse(std::string_view layout, std::string* error) {
  LayoutParser parser(layout);
  if (!parser.run()) {
    if (error != nullptr) *error = parser.error;
    return std::nullopt;
  }
  RecordFormat format;
  format.items_ = std::move(parser.items);
  format.reversionStart_ = parser.reversionStart;
  return format;
}

IoOutcome RecordFormat::write(RecordSink& sink, std::span<const WriteItem> values) const {
  RecordWriter writer(sink, values);
  return walkLayout(items_, static_cast<std::size_t>(reversionStart_), writer);
}

IoOutcome RecordFormat::read(RecordSource& source, std::span<const ReadItem> values) const {
  RecordReader reader(source, values);
  if (const IoOutcome o = reader.newRecord(); o != IoOutcome::done) return o;
  return walkLayout(items_, static_cast<std::size_t>(reversionStart_), reader);
}

}  // namespace kavit
