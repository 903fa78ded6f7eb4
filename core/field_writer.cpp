/*
 * Covers the rarer cases of field writing: a record outgrowing its local buffer, the choice of a
 * real field's writer, and reals worked out by to_chars. A PutUsualReal writer passes values
 * outside its range to PutAnyReal, which runs PutReal, which turns to PutRealByToChars when
 * ScaledToWhole fails.
 */
#include "core/field_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <system_error>

namespace kavit {
namespace {

// The longest fixed-point text of a double: 309 integer digits, the point and the decimals.
constexpr std::size_t kMaxRealText = 309 + 1 + kMaxDecimals + 10;

}  // namespace

void RecordText::grow(std::size_t end) {
  const std::size_t capacity = std::max(end, 2 * capacity_);
  // Only the first growth copies, as later the text is already in heap_. The resize may move the
  // characters, so data_ is taken again after it.
  if (data_ == local_.data()) heap_.assign(data_, size_);
  heap_.resize(capacity, ' ');
  data_ = heap_.data();
  capacity_ = capacity;
}

RealFieldWriter RealFieldWriterFor(int width, int decimals) {
  static constexpr std::array<RealFieldWriter, 8> kUsual{
      &PutUsualReal<0>, &PutUsualReal<1>, &PutUsualReal<2>, &PutUsualReal<3>,
      &PutUsualReal<4>, &PutUsualReal<5>, &PutUsualReal<6>, &PutUsualReal<7>};
  // PutUsualReal passes its width to PutShortField without the 4 to 16 test that PutScaled makes,
  // so the range must be held here.
  if (width < 4 || width > 16 || decimals < 0 || decimals >= static_cast<int>(kUsual.size())) {
    return &PutReal;
  }
  return kUsual[static_cast<std::size_t>(decimals)];
}

bool PutAnyReal(char* field, double value, int width, int decimals) {
  return PutReal(field, value, width, decimals);
}

bool PutRealByToChars(char* field, double value, int width, int decimals) {
  const double magnitude = std::fabs(value);
  std::array<char, kMaxRealText> buffer;  // filled by to_chars
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                       std::chars_format::fixed, decimals);
  if (ec != std::errc{}) return false;
  std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  // A value that rounds to zero is written as zero, without a sign.
  const bool negative = value < 0 && digits.find_first_not_of("0.") != std::string_view::npos;
  const bool addPoint = decimals == 0;  // to_chars writes no point without decimals
  std::size_t length = (negative ? 1 : 0) + digits.size() + (addPoint ? 1 : 0);
  // Only a magnitude below 1 starts with 0: -0.25 with 2 decimals needs 5 columns, and in 4
  // becomes -.25.
  if (length > static_cast<std::size_t>(width) && digits.front() == '0') {
    digits.remove_prefix(1);
    --length;
  }
  if (length > static_cast<std::size_t>(width)) return false;

  char* out = field + (static_cast<std::size_t>(width) - length);
  if (negative) *out++ = '-';
  out = std::copy(digits.begin(), digits.end(), out);
  if (addPoint) *out = '.';
  return true;
}

}  // namespace kavit
