#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/fixed_text.h"

namespace kavit {

// One value (or one run of values) of a write's value list.
class WriteItem {
 public:
  enum class Kind { integer, real, text, reals, integers };

  WriteItem(std::int32_t v)
      : kind_(Kind::integer), integer_(v) {}            // NOLINT(google-explicit-constructor)
  WriteItem(float v) : kind_(Kind::real), real_(v) {}   // NOLINT(google-explicit-constructor)
  WriteItem(double v) : kind_(Kind::real), real_(v) {}  // NOLINT(google-explicit-constructor)
  WriteItem(std::string_view v)
      : kind_(Kind::text), text_(v) {}                       // NOLINT(google-explicit-constructor)
  WriteItem(const char* v) : kind_(Kind::text), text_(v) {}  // NOLINT(google-explicit-constructor)
  template <std::size_t N>
  WriteItem(const FixedText<N>& v)
      : kind_(Kind::text), text_(v.view()) {}  // NOLINT(google-explicit-constructor)
  // A run of values, each consuming one item of the layout.
  WriteItem(std::span<const float> v)
      : kind_(Kind::reals), reals_(v) {}  // NOLINT(google-explicit-constructor)
  WriteItem(std::span<const std::int32_t> v)
      : kind_(Kind::integers), integers_(v) {}  // NOLINT(google-explicit-constructor)

  // Each value as its own kind; another kind gives 0 or an empty text or run.
  Kind kind() const { return kind_; }
  std::int32_t integer() const { return kind_ == Kind::integer ? integer_ : 0; }
  double real() const {
    return kind_ == Kind::real ? real_ : 0.0;
  }  // a float item holds its exact value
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
      case Kind::reals:
        return reals_.size();
      case Kind::integers:
        return integers_.size();
      default:
        return 1;
    }
  }
  WriteItem element(std::size_t i) const {
    switch (kind_) {
      case Kind::reals:
        return WriteItem(reals_[i]);
      case Kind::integers:
        return WriteItem(integers_[i]);
      default:
        return *this;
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

  ReadItem(std::int32_t& v)
      : kind_(Kind::integer), integer_(&v) {}                // NOLINT(google-explicit-constructor)
  ReadItem(float& v) : kind_(Kind::real), real_(&v) {}       // NOLINT(google-explicit-constructor)
  ReadItem(double& v) : kind_(Kind::real64), real64_(&v) {}  // NOLINT(google-explicit-constructor)
  ReadItem(std::span<char> v)
      : kind_(Kind::text), text_(v) {}  // NOLINT(google-explicit-constructor)
  template <std::size_t N>
  ReadItem(FixedText<N>& v)
      : kind_(Kind::text), text_(v.span()) {}  // NOLINT(google-explicit-constructor)
  ReadItem(std::span<float> v)
      : kind_(Kind::reals), reals_(v) {}  // NOLINT(google-explicit-constructor)
  ReadItem(std::span<std::int32_t> v)
      : kind_(Kind::integers), integers_(v) {}  // NOLINT(google-explicit-constructor)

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
      case Kind::reals:
        return reals_.size();
      case Kind::integers:
        return integers_.size();
      default:
        return 1;
    }
  }
  ReadItem element(std::size_t i) const {
    switch (kind_) {
      case Kind::reals:
        return ReadItem(reals_[i]);
      case Kind::integers:
        return ReadItem(integers_[i]);
      default:
        return *this;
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

}  // namespace kavit
