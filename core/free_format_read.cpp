#include "core/free_format_read.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/field_reader.h"
#include "core/text.h"

namespace kavit {
namespace {

bool EndsWord(char c) { return IsBlank(c) || c == ',' || c == '/'; }
bool IsQuote(char c) { return c == '\'' || c == '"'; }

// One value as it stands in the record: a quoted text (without its delimiters, doubled
// delimiters still doubled), a bare word, or nothing at all (a null value).
struct Value {
  std::string_view text;
  char quote = '\0';  // the delimiter of a quoted text
  bool null = false;
};

// Stores a text value left-justified and blank-padded, cut to the target's length.
void StoreText(const Value& value, std::span<char> target) {
  auto out = target.begin();
  for (std::size_t i = 0; i < value.text.size() && out != target.end(); ++i, ++out) {
    *out = value.text[i];
    if (value.quote != '\0' && value.text[i] == value.quote) ++i;  // a doubled delimiter
  }
  std::fill(out, target.end(), ' ');
}

IoOutcome Store(const Value& value, const ReadItem& target) {
  if (target.kind() == ReadItem::Kind::text) {
    StoreText(value, target.text());
    return IoOutcome::done;
  }
  if (value.quote != '\0') return IoOutcome::conversionError;  // a quoted text is no number
  if (target.kind() == ReadItem::Kind::integer) return ReadIntegerField(value.text, target);
  return ReadRealField(value.text, 0, target);
}

// Hands out the values of a run of records one target at a time, with repeat counts, null
// values and the slash that ends the read.
class FreeFormatReader {
 public:
  explicit FreeFormatReader(RecordSource& source) : source_(source) {}

  IoOutcome start() { return source_.nextRecord(record_); }

  // True once a slash has ended the read.
  bool stopped() const { return stopped_; }

  IoOutcome readInto(const ReadItem& target) {
    if (repeatsLeft_ == 0) {
      if (const IoOutcome o = nextValue(); o != IoOutcome::done || stopped_) return o;
    }
    --repeatsLeft_;
    return value_.null ? IoOutcome::done : Store(value_, target);
  }

 private:
  // Finds the next value, going on into the next record when this one ends (a record end acts
  // as a blank). A comma right after a value is only its separator; any other comma closes a
  // null value.
  IoOutcome nextValue() {
    for (;;) {
      while (pos_ < record_.size() && IsBlank(record_[pos_])) ++pos_;
      if (pos_ == record_.size()) {
        if (const IoOutcome o = source_.nextRecord(record_); o != IoOutcome::done) return o;
        pos_ = 0;
        continue;
      }
      const char c = record_[pos_];
      if (c == '/') {
        stopped_ = true;
        return IoOutcome::done;
      }
      if (c != ',') return scanValue();
      ++pos_;
      if (!separatorPending_) {
        value_ = Value{{}, '\0', true};  // this comma closes a null value
        repeatsLeft_ = 1;
        return IoOutcome::done;
      }
      separatorPending_ = false;
    }
  }

  // A value with an optional repeat count r* in front; r* alone stands for r null values.
  IoOutcome scanValue() {
    std::int64_t repeat = 1;
    std::size_t end = pos_;
    while (end < record_.size() && IsDigit(record_[end])) ++end;
    if (end > pos_ && end < record_.size() && record_[end] == '*') {
      if (!parseRepeat(record_.substr(pos_, end - pos_), repeat)) return IoOutcome::conversionError;
      pos_ = end + 1;
      if (pos_ == record_.size() || EndsWord(record_[pos_])) {
        setValue(Value{{}, '\0', true}, repeat);
        return IoOutcome::done;
      }
    }
    return IsQuote(record_[pos_]) ? scanQuoted(repeat) : scanWord(repeat);
  }

  IoOutcome scanWord(std::int64_t repeat) {
    const std::size_t start = pos_;
    while (pos_ < record_.size() && !EndsWord(record_[pos_])) ++pos_;
    setValue(Value{record_.substr(start, pos_ - start), '\0', false}, repeat);
    return IoOutcome::done;
  }

  // A text in apostrophes or quotation marks; it must close within the record and be followed
  // by a separator.
  IoOutcome scanQuoted(std::int64_t repeat) {
    const char quote = record_[pos_++];
    const std::size_t start = pos_;
    for (;;) {
      if (pos_ >= record_.size()) return IoOutcome::conversionError;
      if (record_[pos_] != quote) {
        ++pos_;
      } else if (pos_ + 1 < record_.size() && record_[pos_ + 1] == quote) {
        pos_ += 2;
      } else {
        break;
      }
    }
    const std::string_view text = record_.substr(start, pos_ - start);
    ++pos_;  // the closing delimiter
    if (pos_ < record_.size() && !EndsWord(record_[pos_])) return IoOutcome::conversionError;
    setValue(Value{text, quote, false}, repeat);
    return IoOutcome::done;
  }

  // A repeat count is a positive whole number that fits an int.
  static bool parseRepeat(std::string_view digits, std::int64_t& repeat) {
    constexpr std::int64_t kMaxRepeat = 2147483647;
    repeat = 0;
    for (const char c : digits) {
      repeat = repeat * 10 + (c - '0');
      if (repeat > kMaxRepeat) return false;
    }
    return repeat > 0;
  }

  void setValue(const Value& value, std::int64_t repeat) {
    value_ = value;
    repeatsLeft_ = repeat;
    separatorPending_ = true;
  }

  RecordSource& source_;
  std::string_view record_;
  std::size_t pos_ = 0;
  bool separatorPending_ = false;  // a value was just read and its comma may follow
  bool stopped_ = false;
  Value value_;
  std::int64_t repeatsLeft_ = 0;
};

}  // namespace

IoOutcome FreeFormatRead(RecordSource& source, std::span<const ReadItem> values) {
  FreeFormatReader reader(source);
  if (const IoOutcome o = reader.start(); o != IoOutcome::done) return o;
  for (const ReadItem& item : values) {
    for (std::size_t i = 0; i < item.count(); ++i) {
      if (const IoOutcome o = reader.readInto(item.element(i)); o != IoOutcome::done) return o;
      if (reader.stopped()) return IoOutcome::done;
    }
  }
  return IoOutcome::done;
}

}  // namespace kavit
