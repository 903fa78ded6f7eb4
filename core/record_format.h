#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fixed_text.h"
#include "core/record_io.h"

namespace kavit {

// One value (or one run of values) of a write's value list.
class WriteItem {
 public:
  enum class Kind { integer, real, text, reals, integers };

  WriteItem(std::int32_t v) : kind_(Kind::integer), integer_(v) {}          // NOLINT(google-explicit-constructor)
  WriteItem(float v) : kind_(Kind::real), real_(v) {}                       // NOLINT(google-explicit-constructor)
  WriteItem(double v) : kind_(Kind::real), real_(v) {}                      // NOLINT(google-explicit-constructor)
  WriteItem(std::string_view v) : kind_(Kind::text), text_(v) {}            // NOLINT(google-explicit-constructor)
  WriteItem(const char* v) : kind_(Kind::text), text_(v) {}                 // NOLINT(google-explicit-constructor)
  template <std::size_t N>
  WriteItem(const FixedText<N>& v) : kind_(Kind::text), text_(v.view()) {}  // NOLINT(google-explicit-constructor)
  // A run of values, each consuming one item of the layout.
  WriteItem(std::span<const float> v) : kind_(Kind::reals), reals_(v) {}            // NOLINT(google-explicit-constructor)
  WriteItem(std::span<const std::int32_t> v) : kind_(Kind::integers), integers_(v) {}  // NOLINT(google-explicit-constructor)

  // Each value as its own kind; another kind gives 0 or an empty text or run.
  Kind kind() const { return kind_; }
  std::int32_t integer() const { return kind_ == Kind::integer ? integer_ : 0; }
  double real() const { return kind_ == Kind::real ? real_ : 0.0; }  // a float item holds its exact value
  std::string_view text() const { return kind_ == Kind::text ? text_ : std::string_view(); }
  std::span<const float> reals() const {
    return kind_ == Kind::reals ? reals_ : std::span<const float>();
  }
  std::span<const std::int32_t> integers() const {
    return kind_ == Kind::integers ? integers_ : std::span<const std::int32_t>();
  }

  // How many values of the list this item stands for, and the i-th of them as a single value.
  std::size_t count() const {
    switch (kind_) {
      case Kind::reals: return reals_.size();
      case Kind::integers: return integers_.size();
      default: return 1;
    }
  }
  WriteItem element(std::size_t i) const {
    switch (kind_) {
      case Kind::reals: return WriteItem(reals_[i]);
      case Kind::integers: return WriteItem(integers_[i]);
      default: return *this;
    }
  }

 private:
  // Only the member of the item's kind is set: an item is built for every value written.
  Kind kind_;
  union {
    std::int32_t integer_;
    double real_;
    std::string_view text_;
    std::span<const float> reals_;
    std::span<const std::int32_t> integers_;
  };
};

// One target (or one run of targets) of a read's value list.
class ReadItem {
 public:
  enum class Kind { integer, real, real64, text, reals, integers };

  ReadItem(std::int32_t& v) : kind_(Kind::integer), integer_(&v) {}  // NOLINT(google-explicit-constructor)
  ReadItem(float& v) : kind_(Kind::real), real_(&v) {}               // NOLINT(google-explicit-constructor)
  ReadItem(double& v) : kind_(Kind::real64), real64_(&v) {}          // NOLINT(google-explicit-constructor)
  ReadItem(std::span<char> v) : kind_(Kind::text), text_(v) {}       // NOLINT(google-explicit-constructor)
  template <std::size_t N>
  ReadItem(FixedText<N>& v) : kind_(Kind::text), text_(v.span()) {}  // NOLINT(google-explicit-constructor)
  ReadItem(std::span<float> v) : kind_(Kind::reals), reals_(v) {}    // NOLINT(google-explicit-constructor)
  ReadItem(std::span<std::int32_t> v) : kind_(Kind::integers), integers_(v) {}  // NOLINT(google-explicit-constructor)

  // Each target as its own kind; another kind gives nullptr or an empty run.
  Kind kind() const { return kind_; }
  std::int32_t* integer() const { return kind_ == Kind::integer ? integer_ : nullptr; }
  float* real() const { return kind_ == Kind::real ? real_ : nullptr; }
  double* real64() const { return kind_ == Kind::real64 ? real64_ : nullptr; }
  std::span<char> text() const { return kind_ == Kind::text ? text_ : std::span<char>(); }
  std::span<float> reals() const { return kind_ == Kind::reals ? reals_ : std::span<float>(); }
  std::span<std::int32_t> integers() const {
    return kind_ == Kind::integers ? integers_ : std::span<std::int32_t>();
  }

  // How many targets of the list this item stands for, and the i-th of them as a single target.
  std::size_t count() const {
    switch (kind_) {
      case Kind::reals: return reals_.size();
      case Kind::integers: return integers_.size();
      default: return 1;
    }
  }
  ReadItem element(std::size_t i) const {
    switch (kind_) {
      case Kind::reals: return ReadItem(reals_[i]);
      case Kind::integers: return ReadItem(integers_[i]);
      default: return *this;
    }
  }

 private:
  // Only the member of the item's kind is set: an item is built for every value read.
  Kind kind_;
  union {
    std::int32_t* integer_;
    float* real_;
    double* real64_;
    std::span<char> text_;
    std::span<float> reals_;
    std::span<std::int32_t> integers_;
  };
};

// A fixed-column record layout such as "(2X, F7.3, ',', F10.3)" or "(8F8.0)", parsed once and
// then used for any number of reads and writes. The items and their rules are those of
// Fortran formatted I/O: Iw, Iw.m, Fw.d, Aw, A, nX, quoted literals, '/', repeat counts on items
// and on parenthesised groups, and reversion to the last top-level group when values remain.
class RecordFormat {
 public:
  // One edit descriptor of a parsed layout.
  struct Item {
    enum class Kind { integer, real, text, skip, literal, slash, groupOpen, groupClose };
    Kind kind;
    int width = 0;     // w of Iw, Fw.d, Aw; n of nX; 0 for a bare A
    int digits = -1;   // d of Fw.d, m of Iw.m; -1 when not given
    int repeat = 1;    // repeat count of an item or a group
    int partner = -1;  // index of the matching groupClose / groupOpen
    std::string literal;
  };

  // Parses a layout; a malformed layout is a programming error in a codec and throws
  // std::invalid_argument. Use parse() for layouts that come from outside.
  explicit RecordFormat(std::string_view layout);
  static std::optional<RecordFormat> parse(std::string_view layout, std::string* error = nullptr);

  IoOutcome write(RecordSink& sink, std::span<const WriteItem> values) const;
  IoOutcome write(RecordSink& sink, std::initializer_list<WriteItem> values) const {
    return write(sink, std::span<const WriteItem>(values.begin(), values.size()));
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
  std::vector<Item> items_;
  int reversionStart_ = 0;  // where processing starts again when values remain
};

// The conversion of one numeric field's characters into a single integer or real target, as the
// I and F items read it; the free-format reader converts its values with the same rules. Blanks
// are ignored and an empty field is 0. An integer field may go into a real target; without a
// decimal point the last impliedDecimals digits of a real field are decimals.
IoOutcome readIntegerField(std::string_view field, const ReadItem& target);
IoOutcome readRealField(std::string_view field, int impliedDecimals, const ReadItem& target);

// Reads values separated by blanks, tabs or commas, without fixed columns: null values and
// r*v / r* repeats, a slash ending the read, quoted or bare texts, and continuation into the
// next record when a record ends before all items have values.
IoOutcome FreeFormatRead(RecordSource& source, std::span<const ReadItem> values);
inline IoOutcome FreeFormatRead(RecordSource& source, std::initializer_list<ReadItem> values) {
  return FreeFormatRead(source, std::span<const ReadItem>(values.begin(), values.size()));
}

}  // namespace kavit
