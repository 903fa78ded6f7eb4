#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kavit {

// The digits of an Fw.d field in whole numbers: a double's exact value times 10^d, rounded as
// to_chars rounds it in fixed notation, written two digits at a time. These run for every real
// field written, so they stay inline in the code that writes the field.

inline constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// The largest whole number that can be multiplied by 10^d within 64 bits.
inline constexpr std::array<std::uint64_t, kPowersOfTen.size()> kLargestToScale = [] {
  std::array<std::uint64_t, kPowersOfTen.size()> largest{};
  for (std::size_t d = 0; d < largest.size(); ++d) {
    largest[d] = std::numeric_limits<std::uint64_t>::max() / kPowersOfTen[d];
  }
  return largest;
}();

// The magnitudes below which a value of single precision times 10^d stays below 2^52, for d up
// to 12.
inline constexpr std::array<double, 13> kSinglePrecisionLimit = [] {
  std::array<double, 13> limits{};
  for (std::size_t d = 0; d < limits.size(); ++d) {
    limits[d] = 4503599627370496.0 / static_cast<double>(kPowersOfTen[d]);
  }
  return limits;
}();

// A finite magnitude times 10^decimals, rounded to a whole number as to_chars rounds it in fixed
// notation: to nearest, ties to even, from the exact binary value. A double is m * 2^e exactly,
// so that number is m * 10^d / 2^-e. False when the numbers do not fit 64 bits; the caller then
// has to_chars work the digits out.
inline bool ScaledToWhole(double magnitude, int decimals, std::uint64_t& scaled) {
  if (decimals < 0 || decimals >= static_cast<int>(kPowersOfTen.size())) return false;
  const auto d = static_cast<std::size_t>(decimals);
  // A value that single precision holds (every value of a scan) has at most 24 significant bits,
  // and 10^d = 5^d * 2^d adds at most 28 for d <= 12: the product is exact in double precision.
  // Below 2^52, adding 2^52 leaves no bit below the units, so that the addition itself rounds
  // the exact product to a whole number, to nearest with ties to even.
  if (d < kSinglePrecisionLimit.size() && magnitude < kSinglePrecisionLimit[d] &&
      static_cast<double>(static_cast<float>(magnitude)) == magnitude) {
    constexpr double kUnitsLast = 4503599627370496.0;  // 2^52
    const double exact = magnitude * static_cast<double>(kPowersOfTen[d]);
    scaled = static_cast<std::uint64_t>((exact + kUnitsLast) - kUnitsLast);
    return true;
  }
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
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the last `count` digits of the value before `end` (with leading zeros when the value
// has fewer) and returns where they begin. A value below 2^32 is taken apart in 32-bit
// arithmetic, whose divisions by constants cost fewer instructions.
template <class Unsigned>
inline char* PutDigitsOf(char* end, Unsigned value, std::size_t count) {
  for (; count >= 2; count -= 2) {
    const auto pair = static_cast<std::size_t>(value % 100);
    value /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs.data() + 2 * pair, 2);
  }
  if (count == 1) *--end = static_cast<char>('0' + value % 10);
  return end;
}

inline char* PutDigitsBefore(char* end, std::uint64_t value, std::size_t count) {
  if (value <= std::numeric_limits<std::uint32_t>::max()) {
    return PutDigitsOf<std::uint32_t>(end, static_cast<std::uint32_t>(value), count);
  }
  return PutDigitsOf<std::uint64_t>(end, value, count);
}

// The eight decimal digits of a value below 10^8, leading zeros included, as the bytes of a word
// in the order they are written (the first digit in the lowest byte): the value is cut into two
// halves of four digits, those into pairs and the pairs into digits, every part at once in its
// own lane of the word. Each lane's quotient by 100 or 10 is a multiplication and a shift, exact
// for the lane's values; what a shift moves into the lane below is masked off.
inline std::uint64_t EightDigits(std::uint32_t value) {
  const std::uint64_t halves = (value / 10000) | (std::uint64_t{value % 10000} << 32);
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
  return (tens | ((pairs - tens * 10) << 8)) + 0x3030303030303030ULL;
}

inline constexpr std::uint32_t kEightDigitLimit = 100000000;

// An Fw.d field of 4 to 16 columns, blank before, for a scaled value below 10^8 with at most 7
// decimals: its last `shown` digits (leading zeros included) with the point before the last d,
// and a minus before them. The text is made with whole-word stores in a buffer that is blank
// around it, and the field's columns are copied from its end, so that nothing depends on how
// many digits there are.
inline void PutShortField(char* field, std::size_t width, std::uint32_t scaled, std::size_t shown,
                          std::size_t decimals, bool negative) {
  constexpr std::size_t kDigitsAt = 16;            // the eight digits' first column
  constexpr std::size_t kEnd = kDigitsAt + 8 + 1;  // one past the text: eight digits, a point
  std::array<char, kEnd + 8> text;                 // the last word stored may run past kEnd
  std::memcpy(text.data() + kDigitsAt - 8, "        ", 8);  // with the digits: the widest field
  std::uint64_t digits = EightDigits(scaled);
  // The digits not shown become blanks; at least one is shown.
  const std::uint64_t hidden = shown >= 8 ? 0 : ~std::uint64_t{0} >> (8 * shown);
  digits = (digits & ~hidden) | (0x2020202020202020ULL & hidden);
  std::memcpy(text.data() + kDigitsAt, &digits, 8);
  const std::size_t point = kEnd - 1 - decimals;
  text[point] = '.';
  if (decimals != 0) {
    // The decimals, one column further right, past the point.
    const std::uint64_t fraction = digits >> (8 * (8 - decimals));
    std::memcpy(text.data() + point + 1, &fraction, 8);
  }
  if (negative) text[kEnd - 1 - decimals - (shown - decimals) - 1] = '-';
  const char* from = text.data() + kEnd - width;
  if (width >= 8) {
    std::memcpy(field, from, 8);
    std::memcpy(field + width - 8, from + width - 8, 8);
  } else {
    std::memcpy(field, from, 4);
    std::memcpy(field + width - 4, from + width - 4, 4);
  }
}

// The number of decimal digits of a value, at least 1: from its bit width, which leaves two
// digit counts to choose between.
inline std::size_t DigitCount(std::uint64_t value) {
  const auto guess = static_cast<std::size_t>((std::bit_width(value) * 1233) >> 12);
  return guess + (guess < kPowersOfTen.size() && value >= kPowersOfTen[guess] ? 1 : 0) +
         (value == 0 ? 1 : 0);
}

}  // namespace kavit
