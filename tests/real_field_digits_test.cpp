// The digits of real fields, written and read, checked value by value against the standard
// conversions: an F field writes the exact binary value rounded to nearest with ties to even
// (what to_chars gives in fixed notation), and reads a decimal text into the nearest float or
// double (what from_chars gives). The values cover every magnitude and the exact ties.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/field_reader.h"
#include "core/record_format.h"

namespace kavit {
namespace {

constexpr int kWidth = 420;  // wide enough for every value below in full

std::string Expected(double value, int decimals) {
  std::array<char, 512> text{};
  const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), std::fabs(value),
                                       std::chars_format::fixed, decimals);
  EXPECT_EQ(ec, std::errc{});
  std::string digits(text.data(), end);
  const bool negative = value < 0 && digits.find_first_not_of("0.") != std::string::npos;
  if (decimals == 0) digits += '.';
  if (negative) digits.insert(0, "-");
  return std::string(static_cast<std::size_t>(kWidth) - digits.size(), ' ') + digits;
}

std::string Shown(const std::string& field) {
  return "'" + field.substr(std::min(field.find_first_not_of(' '), field.size())) + "'";
}

// Finite doubles of every kind: floats of every exponent, doubles with full mantissas, whole
// numbers around 2^53 and 2^64, halves and quarters that are exact ties, subnormals.
std::vector<double> Values() {
  std::vector<double> values{0.0,
                             -0.0,
                             0.5,
                             1.5,
                             2.5,
                             -2.5,
                             0.125,
                             0.375,
                             0.0625,
                             1234.5625,
                             99999.5,
                             1e-5,
                             0.001,
                             0.0005,
                             -0.0004,
                             1e15,
                             1e17,
                             1.8446744073709552e19,
                             4.5e19,
                             9007199254740993.0,
                             9007199254740992.0,
                             1e300,
                             5e-324,
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::max(),
                             static_cast<double>(std::numeric_limits<float>::max()),
                             static_cast<double>(std::numeric_limits<float>::denorm_min())};
  std::mt19937_64 random(20031);
  for (int i = 0; i < 3000; ++i) {
    // A float of any exponent, and the same with a small exponent, as the counts and angles are.
    const auto bits = static_cast<std::uint32_t>(random());
    const float any = std::bit_cast<float>(bits & 0x7FFFFFFFU);
    if (std::isfinite(any)) values.push_back(any);
    const float usual = std::bit_cast<float>((bits & 0x807FFFFFU) | ((110U + bits % 40U) << 23));
    values.push_back(usual);
    // A double with a full mantissa and a small exponent.
    const std::uint64_t wide = random();
    values.push_back(
        std::bit_cast<double>((wide & 0x800FFFFFFFFFFFFFULL) | ((1000ULL + wide % 60ULL) << 52)));
    // Exact ties at a few decimals: an odd number of halves of the last place.
    const auto decimals = static_cast<int>(random() % 8);
    values.push_back((static_cast<double>(random() % 100000) + 0.5) / std::pow(2.0, decimals));
    // Whole numbers.
    values.push_back(static_cast<double>(random() >> (random() % 64)));
  }
  return values;
}

TEST(RealFieldDigits, AWrittenFieldHoldsTheExactValueRoundedToNearestTiesToEven) {
  const std::vector<double> values = Values();
  std::string field(kWidth, ' ');
  for (const int decimals : {0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 17, 18, 19, 20, 25, 40}) {
    const RecordFormat layout("(F" + std::to_string(kWidth) + "." + std::to_string(decimals) + ")");
    int failures = 0;
    for (const double value : values) {
      ASSERT_EQ(layout.writeText(field, {value}), IoOutcome::done);
      if (field != Expected(value, decimals) && ++failures <= 5) {
        ADD_FAILURE() << "F" << kWidth << "." << decimals << " of "
                      << std::bit_cast<std::uint64_t>(value) << " (bits): " << Shown(field);
      }
      // A float item holds its exact value.
      const auto single = static_cast<float>(value);
      if (!std::isfinite(single)) continue;
      ASSERT_EQ(layout.writeText(field, {single}), IoOutcome::done);
      if (field != Expected(single, decimals) && ++failures <= 5) {
        ADD_FAILURE() << "F" << kWidth << "." << decimals << " of the float "
                      << std::bit_cast<std::uint32_t>(single) << " (bits): " << Shown(field);
      }
    }
    EXPECT_EQ(failures, 0) << "decimals " << decimals;
  }
}

// Decimal texts as instruments and programs write them: digits with a point anywhere or none,
// a sign or none, blanks before and after.
std::vector<std::string> Texts() {
  std::vector<std::string> texts{"0",
                                 "-0",
                                 "+0.0",
                                 "5.",
                                 ".5",
                                 "-.5",
                                 "180.",
                                 "1e3",
                                 "12345678901234567890123456789",
                                 "0.000000000000000000000000000000000000000000001",
                                 "340282356779733661637539395458142568447.9",
                                 "3.4028235677973366e38",
                                 "16777217",
                                 "9007199254740993",
                                 "0.1",
                                 "2.5",
                                 "  7.25  "};
  std::mt19937_64 random(1999);
  for (int i = 0; i < 20000; ++i) {
    std::string digits = std::to_string(random() >> (random() % 64));
    const std::size_t point = random() % (digits.size() + 2);
    if (point <= digits.size()) digits.insert(point, ".");
    const int sign = static_cast<int>(random() % 3);
    if (sign == 1) digits.insert(0, "-");
    if (sign == 2) digits.insert(0, "+");
    texts.push_back(std::string(random() % 3, ' ') + digits + std::string(random() % 3, ' '));
  }
  return texts;
}

// The text without blanks and without a plus sign, as from_chars takes it.
std::string Plain(const std::string& text) {
  std::string plain;
  for (const char c : text) {
    if (c != ' ' && c != '+') plain += c;
  }
  return plain;
}

std::uint64_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }
std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

template <class Real>
void ExpectNearest(const std::string& text, int& failures) {
  const std::string plain = Plain(text);
  Real expected{};
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), expected);
  ASSERT_TRUE(end == plain.data() + plain.size()) << text;
  if (ec == std::errc::result_out_of_range) return;  // a range rule of its own, tested elsewhere
  ASSERT_EQ(ec, std::errc{}) << text;
  Real value{};
  const IoOutcome outcome = ReadRealField(text, 0, value);
  if ((outcome != IoOutcome::done || Bits(value) != Bits(expected)) && ++failures <= 5) {
    ADD_FAILURE() << "'" << text << "' read as " << value << ", nearest is " << expected;
  }
}

TEST(RealFieldDigits, AReadFieldHoldsTheNearestFloatOrDouble) {
  int failures = 0;
  for (const std::string& text : Texts()) {
    ExpectNearest<float>(text, failures);
    ExpectNearest<double>(text, failures);
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace kavit
