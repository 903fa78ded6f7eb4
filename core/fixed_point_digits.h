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

// A finite magnitude times 10^decimals, rounded to a whole number as to_chars rounds it in fixed
// notation: to nearest, ties to even, from the exact binary value. A double is m * 2^e exactly,
// so that number is m * 10^d / 2^-e. False when the numbers do not fit 64 bits; the caller then
// has to_chars work the digits out.
inline bool ScaledToWhole(double magnitude, int decimals, std::uint64_t& scaled) {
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
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the last `count` digits of the value before `end` (with leading zeros when the value
// has fewer), returns where they begin and leaves the value without them.
inline char* PutDigitsBefore(char* end, std::uint64_t& value, std::size_t count) {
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
inline std::size_t DigitCount(std::uint64_t value) {
  const auto guess = static_cast<std::size_t>((std::bit_width(value) * 1233) >> 12);
  return guess + (guess < kPowersOfTen.size() && value >= kPowersOfTen[guess] ? 1 : 0) +
         (value == 0 ? 1 : 0);
}

}  // namespace kavit
